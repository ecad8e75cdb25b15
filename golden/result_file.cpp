/*
 * Reduces an operation's result to the keys listed for its command and, given a usable transcript
 * id, saves that reduced value in a time-stamped file. The finishing step slims before anything
 * else, so the file text and the returned value come from the same JSON.
 */
#include "golden/result_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "golden/ffmpeg_operations.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "store/paths.hpp"

namespace golden {
using platform::json;

json slim_golden_ffmpeg_result(std::string_view cmd, const json& result) {
    if (!result.is_object()) return result;
    auto kept = kept_result_keys(cmd);
    if (!kept) return result;
    json slimmed = json::object();
    for (const char* key : *kept) {
        auto it = result.find(key);
        slimmed[key] = it == result.end() ? json(nullptr) : *it;
    }
    return slimmed;
}

std::string golden_result_file_name(std::string_view cmd, std::int64_t unix_ms) {
    std::string name(cmd);
    std::ranges::replace(name, '.', '_');
    return fmt::format("golden_ffmpeg_{}_{}.json", name, unix_ms);
}

json golden_ffmpeg_finish(const std::optional<std::string>& transcript_id, std::string_view cmd, const json& result) {
    json slimmed = slim_golden_ffmpeg_result(cmd, result);
    if (!transcript_id) return slimmed;
    const std::string id(platform::trim_white_space(*transcript_id));
    if (id.empty()) return slimmed;
    auto dir = store::get_transcript_dir(id);
    if (!dir) return slimmed;
    // The error code is dropped because a folder that could not be made shows up below as a stream
    // that did not open, and writing to such a stream only sets its fail state; it does not throw.
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    const std::string text = platform::dump_json(slimmed);
    std::ofstream out(std::filesystem::path(*dir) / golden_result_file_name(cmd, platform::unix_millis_now()),
                      std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return slimmed;
}
}  // namespace golden
