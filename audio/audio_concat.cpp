#include "audio/audio_concat.hpp"

#include <filesystem>

#include "audio/join_inputs.hpp"
#include "jobs/concat_list.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/uuid.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
// Inputs of one format follow one another through the concat demuxer. Inputs of different codecs,
// rates or channel counts must each be decoded by their own decoder: the demuxer would hand them
// all to the first one's, which drops what it cannot read and still exits with success.
// "-xerror" makes an input that cannot be read fail the run instead of being skipped.
platform::Command join_command(const std::vector<JoinInput>& inputs, const std::string& list, const std::string& output) {
    if (share_one_format(inputs))
        return jobs::ffmpeg_command({"-y", "-xerror", "-f", "concat", "-safe", "0", "-i", list, "-ar", "44100", "-ac", "1",
                                     "-c:a", "libmp3lame", "-q:a", "2", output})
            .reads(input_paths(inputs));
    platform::Command decode = jobs::ffmpeg_command({"-y", "-xerror"});
    for (const auto& in : inputs) decode.args({"-i", in.path});
    decode.args({"-filter_complex",
                 concat_filter_graph(inputs.size(), [](std::size_t) { return "aformat=sample_rates=44100:channel_layouts=mono"; }),
                 "-map", "[joined]", "-c:a", "libmp3lame", "-q:a", "2", output});
    return decode;
}
}  // namespace

Result<json> concatenate_audio_files_impl(jobs::FfmpegGate& gate, const AudioConcatInput& input) {
    const auto& paths = input.paths;
    if (paths.empty()) return fail("No files provided");
    std::error_code ec;
    if (paths.size() == 1) {
        auto size = fs::file_size(paths[0], ec);
        if (ec) return fail("Failed to stat file: " + platform::os_error_text(ec));
        return json{{"file_path", paths[0]}, {"file_size", size}};
    }
    const std::string uuid = platform::uuid_v4();
    const JoinFolder folder = TRY(join_folder(input.transcript_id, "tavik_merged_"));
    // The list is never published: it goes when the join ends, however it ends.
    const auto list = platform::PartialFile::at(folder.list_dir() / ("tavik_concat_" + uuid + ".txt"));
    TRY_STATUS(jobs::write_concat_list_file(paths, list.path(), {"Failed to create list file: ", "Failed to write list file: "}));
    const fs::path output = folder.dir / (folder.name_prefix + uuid + ".mp3");
    platform::PartialFile joined = platform::PartialFile::beside(output);

    const auto inputs = TRY(probe_join_inputs(gate, paths));
    auto status = TRY(gate.status(join_command(inputs, list.path(), joined.path())));
    if (!status.success()) return fail("ffmpeg exited with code: " + platform::exit_code_text(status));
    TRY_STATUS(check_joined_duration(gate, joined.path(), inputs));
    auto size = fs::file_size(joined.path(), ec);
    if (ec) return fail("Failed to stat output file: " + platform::io_error_message(ec));
    TRY_STATUS(joined.publish_over(output));
    if (input.delete_sources)
        for (const auto& p : paths) fs::remove(p, ec);
    return json{{"file_path", platform::lossy_utf8(output.string())}, {"file_size", size}};
}
}  // namespace audio
