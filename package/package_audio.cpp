/*
 * Turns a transcript's recordings into the FLAC files of one package, each encoded by an ffmpeg
 * child into a working folder. prepare_flac_package_audio gathers the usable paths, then sends two
 * or more channels to multichannel, which encodes each and joins a master, and anything less to
 * single_entry, which encodes the mix or else the source. The first ffmpeg error ends the
 * preparation. asset_working_file comes afterwards and needs the working folder still in place.
 */
#include "package/package_audio.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "jobs/ffmpeg_gate.hpp"
#include "package/paths.hpp"
#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace tavik_package {
namespace fs = std::filesystem;

namespace {
bool present(const std::string& path) { return !path.empty() && platform::exists_following_links(path); }
bool readable(const std::string& path) { return present(path) && !inside_package_cache(path); }

// The audio one preparation can take, by one test of which paths count.
struct Sources {
    std::vector<std::string> channels;
    std::optional<std::string> mix;
    std::optional<std::string> source;
    // One channel alone does not count: multichannel needs two, and single_entry takes only a mix
    // or a source, so a lone channel leaves nothing to encode.
    bool any() const { return channels.size() >= 2 || mix || source; }
};

Sources sources(const std::optional<platform::json>& channel_files, const std::string& source_audio,
                bool (*usable)(const std::string&)) {
    Sources out;
    // Taken before the channel list is looked at, so a missing or malformed list still leaves the
    // source audio.
    if (usable(source_audio)) out.source = source_audio;
    if (!channel_files || !channel_files->is_object()) return out;
    if (auto mix = channel_files->find("allMixPath"); mix != channel_files->end() && mix->is_string() && usable(mix->get<std::string>()))
        out.mix = mix->get<std::string>();
    // Paths that fail the test are dropped and later ones move up: of three with the second
    // missing, the third becomes the second and is encoded as ch02.flac.
    if (auto paths = channel_files->find("channelPaths"); paths != channel_files->end() && paths->is_array())
        for (const auto& p : *paths)
            if (p.is_string() && usable(p.get<std::string>())) out.channels.push_back(p.get<std::string>());
    return out;
}

struct Layout {
    const char* name;
    const char* map;  // explicit: without it join puts input 0 on the centre channel
};

// The master holds at most four channels; more keep only their own entries.
Layout master_layout(size_t channels) {
    // Each map entry reads input.channel-position, so 1.0-FR puts the first channel of the second
    // input on the front right.
    if (channels == 2) return {"stereo", "0.0-FL|1.0-FR"};
    if (channels == 3) return {"3.0", "0.0-FL|1.0-FR|2.0-FC"};
    return {"4.0", "0.0-FL|1.0-FR|2.0-FC|3.0-BC"};
}

// Needs a mix or a source, as the source is dereferenced when there is no mix. The caller ensures
// it: any() held and there were fewer than two channels.
Result<PreparedAudio> single_entry(const Sources& from, const fs::path& dir, const std::string& stem) {
    if (from.mix) {
        TRY_STATUS(encode_to_flac(*from.mix, dir / "mix.flac"));
        return PreparedAudio{{{*from.mix, "audio/mix.flac", "mix.flac"}}, "audio/mix.flac",
                             {"flac", 1, "mono", "audio/mix.flac", {}}};
    }
    const std::string file = platform::fitted_file_name(stem, ".flac");
    const std::string entry = "audio/" + file;
    TRY_STATUS(encode_to_flac(*from.source, dir / file));
    return PreparedAudio{{{*from.source, entry, file}}, entry, {"flac", 1, std::nullopt, entry, {}}};
}

Result<PreparedAudio> multichannel(const std::vector<std::string>& channels, const std::string& source_audio,
                                   const fs::path& dir) {
    PreparedAudio out;
    std::vector<std::string> join_args = {"-hide_banner", "-loglevel", "error", "-y"};
    // Each channel gets its own file, but the join takes at most four: six channels give ch01.flac
    // to ch06.flac and a recording_4ch.flac made of the first four.
    const size_t in_master = std::min<size_t>(channels.size(), 4);
    for (size_t i = 0; i < channels.size(); ++i) {
        const std::string file = fmt::format("ch{:02}.flac", i + 1);
        TRY_STATUS(encode_to_flac(channels[i], dir / file));
        out.assets.push_back({channels[i], "audio/" + file, file});
        out.format.perChannelEntries.push_back("audio/" + file);
        // The join reads the FLACs just encoded, not the originals, and their -i order gives the
        // input numbers that the labels below use.
        if (i < in_master) join_args.insert(join_args.end(), {"-i", path_text(dir / file)});
    }
    const std::string master = fmt::format("recording_{}ch.flac", in_master);
    const Layout layout = master_layout(channels.size());
    std::string labels;
    // Two channels give [0:a][1:a], which the join filter then takes as its inputs.
    for (size_t i = 0; i < in_master; ++i) labels += fmt::format("[{}:a]", i);
    join_args.insert(join_args.end(),
                     {"-filter_complex",
                      fmt::format("{}join=inputs={}:channel_layout={}:map={}[aout]", labels, in_master, layout.name, layout.map),
                      "-map", "[aout]", "-c:a", "flac", "-compression_level", "8", path_text(dir / master)});
    TRY_STATUS(run_ffmpeg(join_args));
    out.assets.push_back({source_audio, "audio/" + master, master});
    out.primary_entry = "audio/" + master;
    out.format.codec = "flac";
    out.format.channels = static_cast<std::int32_t>(channels.size());
    out.format.channelLayout = layout.name;
    out.format.primaryEntry = out.primary_entry;
    return out;
}
}  // namespace

std::vector<std::string> channel_paths_to_encode(const std::optional<platform::json>& channel_files,
                                                 const std::optional<tavik_document::DocumentBinding>& binding) {
    auto outside = sources(channel_files, {}, readable).channels;
    std::vector<std::string> verified;
    for (const auto& path : sources(channel_files, {}, present).channels)
        if (tavik_document::verified_by_binding(binding, path)) verified.push_back(path);
    // On a tie the files outside the cache win: one outside and two verified give the verified
    // pair, two and two give the outside pair.
    return verified.size() > outside.size() ? verified : outside;
}

Status run_ffmpeg(const std::vector<std::string>& args) {
    auto run = jobs::ffmpeg_command().args(args).output();
    if (!run) return fail("Failed to run ffmpeg: " + run.error());
    if (run->status.success()) return {};
    // The output may hold bytes that are not UTF-8, so it is converted before it goes into the
    // message.
    std::string err(platform::trim_white_space(platform::lossy_utf8(run->stderr_bytes)));
    if (!err.empty()) return fail("ffmpeg failed: " + err);
    return fail("ffmpeg exited with " + platform::exit_status_text(run->status));
}

Status encode_to_flac(const std::string& input, const fs::path& output) {
    if (!platform::is_valid_utf8(output.native())) return fail("Invalid output path");
    return run_ffmpeg({"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-c:a", "flac", "-compression_level", "8",
                       "-sample_fmt", "s16", output.native()});
}

Result<PreparedAudio> prepare_flac_package_audio(const std::optional<platform::json>& channel_files,
                                                 const std::string& source_audio, const fs::path& working_dir,
                                                 const std::string& stem,
                                                 const std::optional<tavik_document::DocumentBinding>& binding) {
    std::error_code ec;
    fs::create_directories(working_dir, ec);
    if (ec) return fail("Failed to create temp dir: " + platform::os_error_text(ec));
    Sources from = sources(channel_files, source_audio, readable);
    // Replaces only the channels; the mix and source gathered above stay limited to files outside
    // the cache.
    from.channels = channel_paths_to_encode(channel_files, binding);
    // A row that plays only from a package's cache (its package imported from elsewhere, then moved
    // or deleted, or one whose manifest names no primary audio) has no other copy of its recording.
    if (!from.any()) from = sources(channel_files, source_audio, present);
    if (!from.any()) return fail("No readable audio found for FLAC export");
    // source_audio goes in untested, as multichannel only records it as the master's origin and
    // does not open it.
    if (from.channels.size() >= 2) return multichannel(from.channels, source_audio, working_dir);
    return single_entry(from, working_dir, stem);
}

Result<tavik_document::EntryContent> asset_working_file(const fs::path& working_dir, const TavikPackageAsset& asset) {
    std::string name = asset.entryPath;
    while (name.starts_with("audio/")) name.erase(0, 6);
    // Leaves the bare file name, under which the file was encoded: audio/ch01.flac becomes
    // ch01.flac.
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    const std::string path = (working_dir / name).string();
    // Opened only to find an unreadable file now, with its path in the error; the content is read
    // later from the path.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("Failed to read encoded FLAC {}: {}", path, platform::os_error_text(errno)));
    ::close(fd);
    return tavik_document::EntryContent(tavik_document::WorkingFile{path});
}
}  // namespace tavik_package
