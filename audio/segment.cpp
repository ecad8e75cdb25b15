#include "audio/segment.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "store/paths.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
constexpr std::string_view kChunkPrefix = "chunk_", kChunkSuffix = ".mp3";

fs::path segment_parent(const std::optional<std::string>& transcript_id) {
    std::string id = transcript_id ? std::string(platform::trim_white_space(*transcript_id)) : std::string();
    if (id.empty()) return fs::temp_directory_path();
    auto dir = store::get_transcript_dir(id);
    if (dir) return fs::path(*dir) / "chunks";
    platform::log::warn(platform::log::tags::kAudio, "segment_audio_file: get_transcript_dir failed (" + dir.error() + "), using system temp");
    return fs::temp_directory_path();
}

// The chunk number in "chunk_<digits>.mp3", or nothing for other names.
std::optional<unsigned long long> chunk_number(std::string_view name) {
    std::string_view digits = name.substr(kChunkPrefix.size(), name.size() - kChunkPrefix.size() - kChunkSuffix.size());
    if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(std::string(digits));
}

Status empty_folder(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail("Failed to read chunk dir: " + platform::os_error_text(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e;
        if (it->is_regular_file(e)) fs::remove(it->path(), e);
    }
    return {};
}

Result<platform::ExitStatus> cut(jobs::FfmpegGate& gate, const std::string& input, std::uint32_t seconds,
                                 const std::string& pattern, bool stream_copy) {
    platform::Command c = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-f", "segment",
                                                "-segment_time", std::to_string(seconds), "-reset_timestamps", "1"});
    if (stream_copy) c.args({"-c", "copy"});
    c.arg(pattern);
    return gate.status(c);
}
}  // namespace

Result<std::vector<std::string>> collect_segment_chunk_files(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return fail("Failed to read chunk dir: " + platform::os_error_text(ec));
    struct Chunk {
        std::optional<unsigned long long> number;
        std::string path;
    };
    std::vector<Chunk> chunks;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e;
        if (!fs::is_regular_file(it->path(), e)) continue;
        std::string name = it->path().filename().string();
        if (!platform::is_valid_utf8(name) || name.size() < kChunkPrefix.size() + kChunkSuffix.size() ||
            !name.starts_with(kChunkPrefix) || !name.ends_with(kChunkSuffix))
            continue;
        chunks.push_back({chunk_number(name), it->path().string()});
    }
    // Numbered chunks in audio order; names without a plain number (never written by ffmpeg) after
    // them in byte order.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) {
        if (a.number.has_value() != b.number.has_value()) return a.number.has_value();
        if (a.number && *a.number != *b.number) return *a.number < *b.number;
        return a.path < b.path;
    });
    std::vector<std::string> files;
    for (auto& c : chunks) files.push_back(std::move(c.path));
    return files;
}

namespace {
// Cuts the input into the new folder `dir` and answers the reply.
Result<json> cut_into(jobs::FfmpegGate& gate, const SegmentInput& input, const fs::path& dir, std::uint32_t seconds) {
    // The segment muxer reads its output name as a pattern: a "%" of the folder is written "%%".
    std::string folder = dir.string();
    platform::replace_all(folder, "%", "%%");
    const std::string pattern = folder + "/chunk_%03d.mp3";

    const auto start = std::chrono::steady_clock::now();
    auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    platform::log::info(platform::log::tags::kAudio, fmt::format("segment_audio_file begin file={} segment_seconds={}", input.path, seconds));

    auto reply = [&](std::vector<std::string> files, const char* mode) {
        json list = json::array();
        for (auto& f : files) list.push_back(platform::lossy_utf8(f));
        return json{{"dir", platform::lossy_utf8(dir.string())},
                    {"durationMs", elapsed_ms()},
                    {"files", list},
                    {"segmentMode", mode},
                    {"segmentSeconds", seconds}};
    };

    if (platform::ends_with_ignoring_ascii_case(input.path, ".mp3")) {
        auto copy = cut(gate, input.path, seconds, pattern, true);
        if (copy && copy->success()) {
            auto files = TRY(collect_segment_chunk_files(dir.string()));
            if (!files.empty()) {
                platform::log::info(platform::log::tags::kAudio, fmt::format("segment_audio_file copy OK file={} chunks={} duration_ms={}",
                                                input.path, files.size(), elapsed_ms()));
                return reply(std::move(files), "copy");
            }
        }
        platform::log::info(platform::log::tags::kAudio, "segment_audio_file copy failed or produced no chunks; re-encoding file=" + input.path);
        TRY_STATUS(empty_folder(dir));
    }
    auto status = TRY(cut(gate, input.path, seconds, pattern, false));
    if (!status.success()) return fail("ffmpeg segment exited with error");
    return reply(TRY(collect_segment_chunk_files(dir.string())), "reencode");
}
}  // namespace

Result<json> segment_audio_file_impl(jobs::FfmpegGate& gate, const SegmentInput& input) {
    const std::uint32_t seconds = input.segment_seconds.value_or(kDefaultSegmentSeconds);
    // ffmpeg takes 0 as "a chunk per packet": hundreds of thousands of files for an hour.
    if (seconds == 0) return fail("segmentSeconds must be at least 1");

    const fs::path dir = segment_parent(input.transcript_id) /
                         fmt::format("tavik_chunks_{}_{}", platform::unix_millis_now(), platform::uuid_v4());
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("Failed to create dir: " + platform::io_error_message(ec));
    // The folder is this call's own: a failed cut takes it with its partial chunks.
    auto reply = cut_into(gate, input, dir, seconds);
    if (!reply) fs::remove_all(dir, ec);
    return reply;
}
}  // namespace audio
