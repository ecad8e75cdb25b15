#include "jobs/ffprobe.hpp"

#include <fmt/format.h>

#include "platform/number_text.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace jobs {
Result<platform::json> ffprobe_audio(const std::string& path) {
    platform::Command probe("ffprobe");
    probe.args({"-v", "error", "-show_entries", "stream=index,codec_type,channels,channel_layout:format=duration", "-of",
                "json", path});
    auto run = probe.output();
    if (!run) return fail("Failed to run ffprobe: " + run.error());
    if (!run->status.success()) return fail(platform::lossy_utf8(run->stderr_bytes));
    auto doc = platform::parse_json(run->stdout_bytes);
    if (!doc) return fail("ffprobe JSON parse error: " + doc.error());
    return doc;
}

Result<double> probe_audio_duration_sec(const std::string& path) {
    platform::Command probe("ffprobe");
    probe.args({"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", path});
    auto run = probe.output();
    if (!run) return fail("ffprobe duration failed: " + run.error());
    if (!run->status.success()) return fail(platform::lossy_utf8(run->stderr_bytes));
    // Text that does not parse counts as 0, and so as invalid.
    double seconds = platform::parse_decimal(platform::trim_white_space(platform::lossy_utf8(run->stdout_bytes))).value_or(0);
    if (!(seconds > 0)) return fail(fmt::format("ffprobe returned invalid duration for {}", path));
    return seconds;
}
}  // namespace jobs
