#include "audio/audio_concat.hpp"

#include <filesystem>

#include "jobs/concat_list.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/uuid.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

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
    const fs::path tmp = fs::temp_directory_path();
    const std::string list = (tmp / ("tavik_concat_" + uuid + ".txt")).string();
    TRY_STATUS(jobs::write_concat_list_file(paths, list, {"Failed to create list file: ", "Failed to write list file: "}));

    const fs::path outputs = tmp / "tavik_outputs";
    fs::create_directories(outputs, ec);
    if (ec) return fail("Failed to create outputs dir: " + platform::io_error_message(ec));
    const std::string output = (outputs / ("tavik_merged_" + uuid + ".mp3")).string();

    auto status = TRY(gate.status(jobs::ffmpeg_command({"-y", "-f", "concat", "-safe", "0", "-i", list, "-ar", "44100",
                                                        "-ac", "1", "-c:a", "libmp3lame", "-q:a", "2", output})));
    fs::remove(list, ec);
    if (!status.success()) return fail("ffmpeg exited with code: " + platform::exit_code_text(status));
    auto size = fs::file_size(output, ec);
    if (ec) return fail("Failed to stat output file: " + platform::io_error_message(ec));
    if (input.delete_sources)
        for (const auto& p : paths) fs::remove(p, ec);
    return json{{"file_path", platform::lossy_utf8(output)}, {"file_size", size}};
}
}  // namespace audio
