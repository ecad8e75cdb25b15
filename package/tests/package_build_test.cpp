/*
 * Builds packages from short generated tones, writes them to disk and reads them back with
 * zipinfo, unzip, ffmpeg and ffprobe, so the results are judged by programs outside the package
 * code. In the assembly tests a store row and a fixed payload go through build_package_files, and
 * the resulting file map and reuse flag go on to write_tavik_package_atomic. The audio fingerprint
 * decides between encoding and carrying the old audio over, so those tests depend on which source
 * files change between two builds. The remaining tests call the FLAC step, the writer and the
 * archive reader directly, with fake ffmpeg programs or handmade archives for the failures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <regex>
#include <sstream>

#include "package/package_audio.hpp"
#include "package/package_build.hpp"
#include "package/package_writer.hpp"
#include "package/zip_read.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/test_env.hpp"

namespace fs = std::filesystem;
using platform::json;
using namespace tavik_document;
using testing_support::command_output;
using testing_support::FakePrograms;
using testing_support::PrivateTmpdir;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// Mono tones, one frequency per channel, so every channel's samples differ.
std::vector<std::string> make_channels(const std::string& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
        std::string path = fmt::format("{}/hearing_ch{}.wav", dir, i);
        // Channel 1 sounds at 200 Hz, channel 4 at 800 Hz, each for one second at 16 kHz. A failed
        // run is recorded here, but its path is still returned, so look at this failure first when
        // later ones follow it.
        EXPECT_TRUE(command_output(fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency={}:duration=1 "
                                               "-ac 1 -ar 16000 '{}'", 200 * i, path)));
        paths.push_back(path);
    }
    return paths;
}

// The source path and the channel list are separate inputs. Most callers pass channels[0] as the
// source too, so that path reaches the fingerprint twice and has to count once.
store::Transcript row_for(const std::string& source, const std::vector<std::string>& channels) {
    store::Transcript row;
    row.id = "t1";
    row.filename = "hearing.trm";
    row.source_file_path = source;
    row.channel_files = json{{"channelPaths", channels}}.dump();
    return row;
}

// The payload is the same for each build, so two builds of one test can differ only through the
// row, the audio files or the existing package.
TavikPackageTranscriptPayload payload_with_words() {
    TavikPackageTranscriptPayload p;
    p.version = 2;
    p.audioPath = "/rec/hearing.trm";
    p.words = json::parse(R"([{"start":0.1,"end":0.5,"word":"Hello","speaker":"Judge"}])").get<std::vector<json>>();
    return p;
}

// Keeps the lines that start with "-", the mode column of a regular file, which drops the archive
// header and the totals. The zone is 5:30 ahead of UTC, so a stamp converted to local time would
// show a shifted hour and minute. A failed command gives an empty list.
std::vector<std::string> zipinfo_lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(command_output("TZ=Asia/Kolkata zipinfo -l '" + path + "'").value_or(""));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("-")) out.push_back(line);
    return out;
}

// The name follows the "HH:MM " of the listing's time column and may hold spaces.
std::string entry_name(const std::string& zipinfo_line) {
    // A line that does not match comes back whole, so an unexpected listing shows up in the failed
    // comparison instead of turning into an empty name.
    std::smatch m;
    return std::regex_search(zipinfo_line, m, std::regex(R"(\d\d:\d\d (.*)$)")) ? m[1].str() : zipinfo_line;
}

// The names come in the order of the archive's directory and are not sorted here, because the
// callers check where carried-over entries land.
std::vector<std::string> entry_names(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(command_output("zipinfo -1 '" + path + "'").value_or(""));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Hashes the decoded 16-bit samples, not the file, so container and compression details do not
// count. FLAC is lossless, so the same samples give the same hash from a master's channel and from
// a single-channel file. The optional filter picks what is hashed.
std::string md5_of(const std::string& input, const std::string& filter = "") {
    return command_output(fmt::format("ffmpeg -hide_banner -loglevel error -i '{}' {} -c:a pcm_s16le -f md5 -", input,
                                      filter.empty() ? "" : "-af '" + filter + "'"))
        .value_or("failed");
}

// The fingerprint is taken anew on each call, from the files as they are at that moment and
// without chunks, so touching a source between two calls is enough to change it. The row must have
// a source path, since it is dereferenced here.
Result<PackageBuildResult> build(const store::Transcript& row, const std::optional<std::string>& existing) {
    auto db = store::open_db();
    EXPECT_TRUE(db);
    return build_package_files(row, payload_with_words(), existing, *db, *row.source_file_path,
                               compute_audio_fingerprint(row, {}));
}

bool tmp_has_sync_folder(const std::string& tmp) {
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().starts_with("tavik_sync_")) return true;
    return false;
}

// Compared as an ordered list, so the order in the archive counts as well as the names. It is byte
// order: capitals sort before small letters, which puts README.md first and "Open Transcript"
// before "Open in VLC".
const std::vector<std::string> kFourChannelLayout = {
    "README.md", "TAVIK-FORMAT.md", "audio/ch01.flac", "audio/ch02.flac", "audio/ch03.flac", "audio/ch04.flac",
    "audio/recording_4ch.flac", "audio/recording_4ch.srt", "audio/recording_4ch.vtt",
    "launch/Open Transcript in Word.bat", "launch/Open Transcript in Word.command", "launch/Open in VLC.bat",
    "launch/Open in VLC.command", "launch/Play in Browser.bat", "launch/Play in Browser.command", "manifest.json",
    "transcript.json", "views/player.html", "views/transcript.docx", "views/transcript.srt", "views/transcript.vtt"};
}  // namespace

TEST(PackageAssembly, FreshFourChannelPackage) {
    TempHome home;
    PrivateTmpdir tmp;
    TempDir dir;
    auto channels = make_channels(dir.path(), 4);
    const std::string target = dir.path() + "/hearing.tavik";
    // A stale temporary file must neither stop the write nor survive it; the check after the write
    // expects its name to be gone.
    write_file(dir.path() + "/hearing.tavik.tmp", "leftover of an interrupted write");
    auto row = row_for(channels[0], channels);
    auto built = build(row, std::nullopt);
    ASSERT_TRUE(built) << built.error();
    ASSERT_TRUE(write_tavik_package_atomic(target, std::nullopt, built->files, built->reused_audio));
    // The working folder is held until the archive has been written, and letting go of it here
    // must remove it from the temporary directory.
    built->working_dir.reset();
    EXPECT_FALSE(tmp_has_sync_folder(tmp.path()));
    EXPECT_FALSE(fs::exists(dir.path() + "/hearing.tavik.tmp"));

    auto lines = zipinfo_lines(target);
    std::vector<std::string> names;
    for (const auto& l : lines) names.push_back(entry_name(l));
    EXPECT_EQ(names, kFourChannelLayout);
    // The stamp holds UTC fields, so zipinfo shows UTC whatever the zone.
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char day[16];
    // Same form as the date column of zipinfo, nine characters long. The comparison below takes 15
    // characters from there: nine for the date, one space and five for HH:MM, so all entries must
    // share the minute of the first.
    std::strftime(day, sizeof day, "%y-%b-%d", &utc);
    for (const auto& l : lines) {
        EXPECT_TRUE(l.starts_with("-rw-r--r--")) << l;
        EXPECT_NE(l.find(" unx "), std::string::npos) << l;
        const bool flac = entry_name(l).ends_with(".flac");
        EXPECT_NE(l.find(flac ? " stor " : " defX "), std::string::npos) << l << (flac ? ": FLAC stored" : ": deflated at the default level");
        EXPECT_NE(l.find(day), std::string::npos) << l << " vs " << day;
        EXPECT_EQ(l.substr(l.find(day), 15), lines.front().substr(lines.front().find(day), 15)) << "one stamp";
    }
    EXPECT_TRUE(command_output("unzip -tq '" + target + "'"));

    const std::string out = dir.path() + "/unpacked";
    ASSERT_TRUE(command_output("unzip -q '" + target + "' -d '" + out + "'"));
    // Filter channels count from 0 and entry names from 1: k = 2 takes c2 of the master and
    // compares it with ch03.flac, the 600 Hz tone. Swapped or mixed channels would give other
    // hashes.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(md5_of(out + "/audio/recording_4ch.flac", fmt::format("pan=mono|c0=c{}", k)),
                  md5_of(fmt::format("{}/audio/ch{:02}.flac", out, k + 1)))
            << "channel " << k + 1 << " of the master";
    auto manifest = json::parse(read_file(out + "/manifest.json"));
    EXPECT_EQ(manifest["audioFormat"]["channelLayout"], "4.0");
    EXPECT_EQ(manifest["assets"].back()["originalPath"], channels[0]);
    // The copy beside the master shares its stem, which is how players such as VLC find subtitles
    // on their own, so it must not drift from the one under views.
    EXPECT_EQ(read_file(out + "/audio/recording_4ch.vtt"), read_file(out + "/views/transcript.vtt"));
}

TEST(PackageAssembly, UnchangedAudioIsCarriedOver) {
    TempHome home;
    PrivateTmpdir tmp;
    TempDir dir;
    auto channels = make_channels(dir.path(), 2);
    const std::string target = dir.path() + "/hearing.tavik";
    auto row = row_for(channels[0], channels);
    auto first = build(row, std::nullopt);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(write_tavik_package_atomic(target, std::nullopt, first->files, first->reused_audio));
    auto first_manifest = json::parse(command_output("unzip -p '" + target + "' manifest.json").value());

    // Neither the row nor the sources have changed, so the fingerprint matches the one from the
    // first build and the existing package can supply the audio.
    auto second = build(row, target);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->reused_audio);
    EXPECT_FALSE(second->working_dir) << "no encoding";
    // Old package and target are the same file here: the carried entries have to be read from it
    // before the new archive takes its place.
    ASSERT_TRUE(write_tavik_package_atomic(target, target, second->files, second->reused_audio));
    auto names = entry_names(target);
    // views/transcript.vtt is the last of the newly built entries, and the carried audio is
    // appended after it. In a fresh package the audio sorts near the front instead, so this order
    // also shows that the entries were copied.
    auto vtt = std::find(names.begin(), names.end(), "views/transcript.vtt");
    ASSERT_NE(vtt, names.end());
    EXPECT_EQ(std::vector<std::string>(vtt + 1, names.end()),
              (std::vector<std::string>{"audio/ch01.flac", "audio/ch02.flac", "audio/recording_2ch.flac"}));
    EXPECT_TRUE(command_output("unzip -tq '" + target + "'"));
    auto second_manifest = json::parse(command_output("unzip -p '" + target + "' manifest.json").value());
    EXPECT_EQ(second_manifest["createdAt"], first_manifest["createdAt"]);
    EXPECT_EQ(second_manifest["audioFormat"], first_manifest["audioFormat"]);

    // Playback bound into the package's cache folder leaves the fingerprint to the source audio.
    const std::string cache = dir.path() + "/.hearing_tavik_assets";
    fs::create_directories(cache);
    write_file(cache + "/ch01.flac", "x");
    auto bound = row;
    bound.file_url = cache + "/ch01.flac";
    // The cached paths, in the address, the channel list and the mix, must all be passed over.
    // That leaves channels[0] and channels[1], the same two paths that the plain row yields.
    bound.channel_files = json{{"channelPaths", {cache + "/ch01.flac", channels[0], channels[1]}}, {"allMixPath", cache + "/mix.flac"}}.dump();
    EXPECT_EQ(compute_audio_fingerprint(bound, {}), compute_audio_fingerprint(row, {}));

    // A touched source makes the next build encode.
    fs::last_write_time(channels[1], fs::last_write_time(channels[1]) + std::chrono::seconds(5));
    // Only the modification time of one channel moved, by five seconds, while its size and samples
    // stayed the same. The time is therefore part of the fingerprint, and the package's stored
    // audio no longer matches.
    auto third = build(row, target);
    ASSERT_TRUE(third) << third.error();
    EXPECT_FALSE(third->reused_audio);
    EXPECT_TRUE(third->files.contains("audio/ch01.flac"));
}

TEST(PackageAssembly, Fingerprint) {
    TempDir dir;
    write_file(dir.path() + "/a.wav", "aa");
    write_file(dir.path() + "/b.wav", "bbb");
    store::Transcript row;
    EXPECT_EQ(compute_audio_fingerprint(row, {}), compute_audio_fingerprint(row, {})) << "the empty stream, stable";
    row.source_file_path = dir.path() + "/a.wav";
    row.file_url = "https://example.invalid/a.wav";
    // The source gives a.wav first, then this list adds b.wav; the second a.wav and the chunk's
    // b.wav are repeats. The result keeps the order of first appearance, and a chunk that adds no
    // new path leaves the fingerprint alone.
    row.channel_files = json{{"channelPaths", {dir.path() + "/b.wav", 3, dir.path() + "/a.wav", "  "}}}.dump();
    store::AudioChunkRow chunk;
    chunk.filePath = dir.path() + "/b.wav";
    EXPECT_EQ(collect_audio_asset_paths(row, {chunk}), (std::vector<std::string>{dir.path() + "/a.wav", dir.path() + "/b.wav"}))
        << "web addresses, non-strings, blanks and repeats are passed over";
    auto before = compute_audio_fingerprint(row, {});
    EXPECT_EQ(before, compute_audio_fingerprint(row, {chunk}));
    EXPECT_EQ(before.find_first_not_of("0123456789abcdef"), std::string::npos);
    write_file(dir.path() + "/b.wav", "bbbb");
    EXPECT_NE(compute_audio_fingerprint(row, {}), before) << "the size changed";
}

TEST(PackageAudio, Shapes) {
    TempDir dir;
    auto channels = make_channels(dir.path(), 5);
    const std::string source = channels[0];
    // The count is that of the usable separate channels, not of the channels in the master: five
    // inputs give 5 although the master holds four. A null in files stands for a row without
    // channel files, and an empty layout means that none is reported.
    struct Case { const char* why; json files; std::vector<std::string> entries; const char* primary; int count; std::optional<std::string> layout; };
    const Case cases[] = {
        {"no channel files: the source under the stem", nullptr, {"audio/hearing.flac"}, "audio/hearing.flac", 1, std::nullopt},
        {"a mixed file and one channel: the mix", {{"allMixPath", channels[1]}, {"channelPaths", {channels[2]}}},
         {"audio/mix.flac"}, "audio/mix.flac", 1, "mono"},
        {"unusable channel entries take no number", {{"channelPaths", {3, "", dir.path() + "/missing.wav", channels[1], channels[2]}}},
         {"audio/ch01.flac", "audio/ch02.flac", "audio/recording_2ch.flac"}, "audio/recording_2ch.flac", 2, "stereo"},
        {"five channels: the master holds the first four",
         {{"channelPaths", channels}},
         {"audio/ch01.flac", "audio/ch02.flac", "audio/ch03.flac", "audio/ch04.flac", "audio/ch05.flac", "audio/recording_4ch.flac"},
         "audio/recording_4ch.flac", 5, "4.0"},
    };
    for (const auto& c : cases) {
        TempDir work;
        std::optional<json> files = c.files.is_null() ? std::nullopt : std::optional(c.files);
        // The folder "w" does not exist yet, so the call has to create it; the later call with
        // work.path() hands over a folder that is already there.
        auto audio = tavik_package::prepare_flac_package_audio(files, source, work.path() + "/w", "hearing");
        ASSERT_TRUE(audio) << c.why << ": " << audio.error();
        std::vector<std::string> entries;
        for (const auto& a : audio->assets) entries.push_back(a.entryPath);
        EXPECT_EQ(entries, c.entries) << c.why;
        EXPECT_EQ(audio->primary_entry, c.primary) << c.why;
        EXPECT_EQ(audio->format.channels, c.count) << c.why;
        EXPECT_EQ(audio->format.channelLayout, c.layout) << c.why;
        for (const auto& a : audio->assets) EXPECT_TRUE(tavik_package::asset_working_file(work.path() + "/w", a)) << a.entryPath;
    }
    TempDir work;
    auto five = tavik_package::prepare_flac_package_audio(json{{"channelPaths", channels}}, source, work.path(), "h");
    ASSERT_TRUE(five);
    EXPECT_EQ(command_output("ffprobe -v error -show_entries stream=channels -of csv=p=0 '" + work.path() + "/recording_4ch.flac'"), "4\n");
    auto none = tavik_package::prepare_flac_package_audio(std::nullopt, "", work.path(), "h");
    EXPECT_EQ(none.error(), "No readable audio found for FLAC export");
}

TEST(PackageAudio, FfmpegFailures) {
    TempDir dir;
    write_file(dir.path() + "/in.wav", "x");
    {
        FakePrograms fakes;
        // The input is never decoded in this block, since the fake takes ffmpeg's place. A silent
        // failure is reported by its exit status; in the next case the error output, trimmed of
        // blanks and line breaks, is reported instead of status 3.
        fakes.add("ffmpeg", "exit 1");
        EXPECT_EQ(tavik_package::encode_to_flac(dir.path() + "/in.wav", dir.path() + "/o.flac").error(), "ffmpeg exited with exit status: 1");
        fakes.add("ffmpeg", "printf '  \\n bad input \\n' >&2; exit 3");
        EXPECT_EQ(tavik_package::encode_to_flac(dir.path() + "/in.wav", dir.path() + "/o.flac").error(), "ffmpeg failed: bad input");
        fakes.add("ffmpeg", "echo 'Guessed Channel Layout' >&2; exit 0");
        EXPECT_TRUE(tavik_package::encode_to_flac(dir.path() + "/in.wav", dir.path() + "/o.flac")) << "warnings on success are ignored";
        // The shell kills itself, so the process ends by a signal and has no exit status to
        // report.
        fakes.add("ffmpeg", "kill -9 $$");
        EXPECT_EQ(tavik_package::encode_to_flac(dir.path() + "/in.wav", dir.path() + "/o.flac").error(), "ffmpeg exited with signal: 9");
    }
    {
        // Here ffmpeg cannot be started at all, which must read differently from an ffmpeg that
        // ran and failed.
        FakePrograms empty(FakePrograms::Path::Only);
        auto run = tavik_package::run_ffmpeg({"-version"});
        ASSERT_FALSE(run);
        EXPECT_TRUE(run.error().starts_with("Failed to run ffmpeg: ")) << run.error();
    }
    // The byte 0xFF never occurs in valid UTF-8, so the output path is refused by name rather than
    // handed on to ffmpeg.
    EXPECT_EQ(tavik_package::encode_to_flac(dir.path() + "/in.wav", dir.path() + "/o\xff.flac").error(), "Invalid output path");
}

TEST(PackageAssembly, FailedBuildLeavesNoWorkingFolder) {
    TempHome home;
    PrivateTmpdir tmp;
    TempDir dir;
    auto channels = make_channels(dir.path(), 2);
    // The fake must come after make_channels, which needs the real ffmpeg to produce the tones.
    FakePrograms fakes;
    fakes.add("ffmpeg", "exit 1");
    auto built = build(row_for(channels[0], channels), std::nullopt);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "ffmpeg exited with exit status: 1");
    EXPECT_FALSE(tmp_has_sync_folder(tmp.path()));
}

TEST(PackageWriter, CarryOverAndRefusals) {
    TempDir dir;
    const std::string old = dir.path() + "/old.tavik";
    // "audio/hearing.srt" is no audio its manifest names: an older subtitle copy is not carried on.
    write_file(dir.path() + "/manifest.json",
               R"({"kind":"tavik-package","version":2,"createdAt":"2026-01-01T00:00:00+00:00","primaryAudioEntry":"audio/ch01.flac",)"
               R"("assets":[{"originalPath":"/x","entryPath":"audio/ch01.flac","fileName":"ch01.flac"}]})");
    ASSERT_TRUE(command_output("cd '" + dir.path() + "' && mkdir -p audio && echo one > audio/ch01.flac && echo v > audio/mix.vtt "
                               "&& echo s > audio/hearing.srt && echo r > README.md "
                               "&& zip -q old.tavik audio/ch01.flac audio/mix.vtt audio/hearing.srt README.md manifest.json"));
    PackageFiles files{{"audio/mix.vtt", std::string("new vtt")}, {"README.md", std::string("new readme")}};
    const std::string target = dir.path() + "/hearing.tavik";
    ASSERT_TRUE(write_tavik_package_atomic(target, old, files, true));
    // New files come first, in name order, then the carried audio. mix.vtt is in both places and
    // appears once, with the new text; ch01.flac is carried because the old manifest names it. The
    // old manifest itself is not copied, so a caller has to supply a new one.
    EXPECT_EQ(entry_names(target), (std::vector<std::string>{"README.md", "audio/mix.vtt", "audio/ch01.flac"}));
    EXPECT_EQ(command_output("unzip -p '" + target + "' audio/mix.vtt"), "new vtt");
    EXPECT_EQ(command_output("unzip -p '" + target + "' audio/ch01.flac"), "one\n");

    ASSERT_TRUE(write_tavik_package_atomic(target, dir.path() + "/none.tavik", files, true)) << "nothing to carry over";
    EXPECT_EQ(entry_names(target), (std::vector<std::string>{"README.md", "audio/mix.vtt"}));

    const std::string json_doc = dir.path() + "/legacy.tavik";
    // Without the zip signature the old document cannot supply audio, so the write stops with an
    // error instead of leaving the audio out. Both the old document and the earlier target must
    // keep their contents.
    write_file(json_doc, "{\"version\":1}");
    auto refused = write_tavik_package_atomic(target, json_doc, files, true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Invalid existing .tavik: ")) << refused.error();
    EXPECT_EQ(read_file(json_doc), "{\"version\":1}");
    EXPECT_EQ(entry_names(target), (std::vector<std::string>{"README.md", "audio/mix.vtt"})) << "the target untouched";
    EXPECT_TRUE(write_tavik_package_atomic(target, json_doc, files, false)) << "without reuse the old file is never opened";

    // A file cannot be renamed over a directory, so this fails at the replacing step, after the
    // new archive has been prepared.
    fs::create_directories(dir.path() + "/folder.tavik/inside");
    auto onto_folder = write_tavik_package_atomic(dir.path() + "/folder.tavik", std::nullopt, files, false);
    ASSERT_FALSE(onto_folder);
    EXPECT_TRUE(onto_folder.error().starts_with("Failed to replace .tavik document: ")) << onto_folder.error();

    struct Case { const char* target; const char* tmp; };
    // The temporary name stays in the target's folder and ends the same way for each form of
    // target: a missing extension is added, and one in capitals is replaced.
    const Case names[] = {{"/d/hearing.tavik", "/d/hearing.tavik.tmp"}, {"/d/hearing", "/d/hearing.tavik.tmp"},
                          {"/d/hearing.TAVIK", "/d/hearing.tavik.tmp"}};
    for (const auto& c : names) EXPECT_EQ(temporary_package_path(c.target), c.tmp);
}

TEST(PackageReading, ZipTestAndManifest) {
    TempDir dir;
    struct Case { const char* bytes; bool zip; };
    const Case cases[] = {{"PK\x03\x04", true}, {"P", false}, {"", false}, {"{\"a\":1}", false}};
    for (const auto& c : cases) {
        write_file(dir.path() + "/f", c.bytes);
        EXPECT_EQ(tavik_package::path_looks_like_zip(dir.path() + "/f"), c.zip) << c.bytes;
    }
    // A file too short to hold the signature is simply no zip, while a file that cannot be opened
    // is an error, so callers can tell the two apart.
    EXPECT_TRUE(tavik_package::path_looks_like_zip(dir.path() + "/missing").error().starts_with("Failed to open file: "));
    fs::create_directories(dir.path() + "/folder");
    EXPECT_EQ(tavik_package::path_looks_like_zip(dir.path() + "/folder").error(), "Failed to open file: Is a directory (os error 21)")
        << "only regular files are opened";

    // A missing file, a document that is no zip and a zip without a manifest all give an empty
    // value without an error. Errors are kept for a file that starts like a zip but cannot be read
    // as one, and for a manifest that does not parse.
    EXPECT_EQ(read_manifest_from_zip(dir.path() + "/missing").value(), std::nullopt);
    write_file(dir.path() + "/json.tavik", "{}");
    EXPECT_EQ(read_manifest_from_zip(dir.path() + "/json.tavik").value(), std::nullopt);
    write_file(dir.path() + "/bad.tavik", "PK not really");
    EXPECT_TRUE(read_manifest_from_zip(dir.path() + "/bad.tavik").error().starts_with("Invalid .tavik package: "));
    ASSERT_TRUE(command_output("cd '" + dir.path() + "' && echo '{' > manifest.json && zip -q broken.tavik manifest.json && "
                               "echo x > other && zip -q plain.tavik other"));
    EXPECT_TRUE(read_manifest_from_zip(dir.path() + "/broken.tavik").error().starts_with("Invalid manifest.json: "));
    EXPECT_EQ(read_manifest_from_zip(dir.path() + "/plain.tavik").value(), std::nullopt) << "no manifest entry";
}
