#include "audio/segment.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "jobs/ffprobe.hpp"
#include "platform/files.hpp"
#include "platform/number_text.hpp"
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

// A last chunk shorter than this joins the one before: a length read a few milliseconds long
// must not give a chunk of no audio.
constexpr double kShortestLastChunkSec = 0.05;

// The first audio stream's sample rate, from ffprobe.
Result<long long> sample_rate_of(const std::string& path) {
    auto probe = TRY(jobs::ffprobe_audio_format(path));
    for (const auto& stream : probe.value("streams", json::array()))
        if (stream.value("codec_type", "") == "audio") {
            const auto rate = static_cast<long long>(platform::parse_decimal(stream.value("sample_rate", "")).value_or(0));
            if (rate > 0) return rate;
        }
    return fail("no audio stream with a sample rate in " + path);
}

// One decode of the input, cut at exact sample positions into `count` chunks of `seconds` (the
// last takes the rest), each encoded to its own MP3. A stream copy can only cut at the packets'
// edges: every later chunk then starts some tens of milliseconds away from its multiple of
// `seconds`, and the chunks together come out shorter than the file.
Result<platform::ExitStatus> cut(jobs::FfmpegGate& gate, const std::string& input, std::uint32_t seconds,
                                 std::size_t count, long long rate, const fs::path& dir) {
    const long long per_chunk = rate * seconds;
    std::string graph = fmt::format("[0:a:0]asplit={}", count);
    for (std::size_t k = 0; k < count; ++k) graph += fmt::format("[s{}]", k);
    for (std::size_t k = 0; k < count; ++k) {
        graph += fmt::format(";[s{}]atrim=start_sample={}", k, per_chunk * static_cast<long long>(k));
        if (k + 1 < count) graph += fmt::format(":end_sample={}", per_chunk * static_cast<long long>(k + 1));
        graph += fmt::format(",asetpts=PTS-STARTPTS[c{}]", k);
    }
    platform::Command c = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", input, "-filter_complex", graph});
    for (std::size_t k = 0; k < count; ++k)
        c.args({"-map", fmt::format("[c{}]", k), (dir / fmt::format("{}{:03}{}", kChunkPrefix, k, kChunkSuffix)).string()});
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
    const auto start = std::chrono::steady_clock::now();
    auto elapsed_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    platform::log::info(platform::log::tags::kAudio, fmt::format("segment_audio_file begin file={} segment_seconds={}", input.path, seconds));

    const double length = TRY(jobs::measured_audio_duration_sec(gate, input.path));
    const long long rate = TRY(sample_rate_of(input.path));
    const auto count = static_cast<std::size_t>(std::max(1.0, std::ceil((length - kShortestLastChunkSec) / seconds)));
    auto status = TRY(cut(gate, input.path, seconds, count, rate, dir));
    if (!status.success()) return fail("ffmpeg segment exited with error");
    auto files = TRY(collect_segment_chunk_files(dir.string()));
    platform::log::info(platform::log::tags::kAudio, fmt::format("segment_audio_file OK file={} chunks={} duration_ms={}",
                                                                 input.path, files.size(), elapsed_ms()));
    json list = json::array();
    for (auto& f : files) list.push_back(platform::lossy_utf8(f));
    return json{{"dir", platform::lossy_utf8(dir.string())},
                {"durationMs", elapsed_ms()},
                {"durationSec", length},
                {"files", list},
                {"segmentMode", "reencode"},
                {"segmentSeconds", seconds}};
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
