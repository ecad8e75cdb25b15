/*
 * Cuts one span of a recording into a mono WAV by running ffmpeg and returns the new file's path.
 * The range is checked first; ffmpeg then writes to a partial file, which takes its final name
 * only after a successful exit. A bad range or a failed ffmpeg run is both logged and returned as
 * an error.
 */
#include "audio/segment_extract.hpp"

#include <cmath>
#include <filesystem>
#include <fmt/format.h>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/partial_file.hpp"
#include "platform/uuid.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::shortest_decimal;

namespace {
// Whole seconds for the file name: the fraction dropped toward zero, never "-0".
std::string whole_seconds(double seconds) { return fmt::format("{:.0f}", std::trunc(seconds) + 0.0); }

std::string channel_text(std::optional<std::int32_t> channel) {
    return channel ? fmt::format("Some({})", *channel) : std::string("None");
}
}  // namespace

Result<std::string> extract_audio_segment(const std::string& path, double start_sec, double end_sec,
                                          std::optional<std::int32_t> channel) {
    platform::log::info(platform::log::tags::kAudio, fmt::format("extract_audio_segment file={} start={} end={} channel={}", path,
                                    shortest_decimal(start_sec), shortest_decimal(end_sec), channel_text(channel)));
    // Written as a negation so that a NaN at either end is refused too, along with an empty span.
    if (!(end_sec > start_sec)) {
        platform::log::error(platform::log::tags::kAudio, "extract_audio_segment invalid range");
        return fail("Invalid range");
    }
    // Spans 12.2 to 15.9 and 12.7 to 15.1 both give 12 and 15 in the name; the UUID keeps their
    // files apart.
    const fs::path out = fs::temp_directory_path() / fmt::format("tavik_seg_{}_{}_{}.wav", whole_seconds(start_sec),
                                                                  whole_seconds(end_sec), platform::uuid_v4());

    // Both times before "-i": ffmpeg seeks to the span instead of decoding the recording up to it.
    auto cmd = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-ss", shortest_decimal(start_sec),
                                     "-to", shortest_decimal(end_sec), "-i", path});
    // pan takes the one channel, counted from zero, as the mono output; without a channel, -ac 1
    // mixes them all down.
    if (channel) cmd.args({"-filter_complex", fmt::format("[0:a]pan=mono|c0=c{}[a]", *channel), "-map", "[a]"});
    else cmd.args({"-ac", "1"});
    // Written under a hidden name, so that a failed or interrupted cut leaves no WAV behind.
    platform::PartialFile partial = platform::PartialFile::beside(out);
    // These follow -i and so apply to the output. The format is named outright, so it does not
    // depend on how the partial file is called.
    cmd.args({"-ar", "48000", "-f", "wav", partial.path()});

    auto status = cmd.status();
    if (!status) {
        std::string message = "ffmpeg extract failed: " + status.error();
        platform::log::error(platform::log::tags::kAudio, "" + message);
        return fail(message);
    }
    if (!status->success()) {
        platform::log::error(platform::log::tags::kAudio, "extract_audio_segment ffmpeg exited with error");
        return fail("ffmpeg extract exited with error");
    }
    TRY_STATUS(partial.publish_over(out));
    std::error_code ec;
    // The size serves the log alone; failing to read it does not fail the call.
    auto size = fs::file_size(out, ec);
    if (ec) platform::log::info(platform::log::tags::kAudio, "extract_audio_segment OK out=" + out.string());
    else platform::log::info(platform::log::tags::kAudio, fmt::format("extract_audio_segment OK out={} size={}", out.string(), size));
    return out.string();
}
}  // namespace audio
