/*
 * Runs ffmpeg's silence filter on a file and turns its log into silences, the speech between them
 * and finally a scan record. ffmpeg_silencedetect_scan drives the steps: run_silencedetect returns
 * the log and the seconds decoded, parse_ffmpeg_silencedetect pairs the log lines, and
 * speech_activity_from_ffmpeg_ranges fills the record. The same span must go to the last two, as
 * it closes an open silence, ends the last speech stretch and becomes the reported duration.
 */
#include "analysis/silence_detect.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "jobs/ffmpeg_progress.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace analysis {
using platform::json;
using platform::trim_white_space;

namespace {
// Seconds. A gap up to this size between silences, or at either end of the audio, is not counted
// as speech.
constexpr double kSpeechGapMargin = 0.05;

// The text after `tag`, trimmed; nothing when the line has no such tag.
std::optional<std::string_view> after_tag(std::string_view line, std::string_view tag) {
    auto at = line.find(tag);
    if (at == std::string_view::npos) return std::nullopt;
    return trim_white_space(line.substr(at + tag.size()));
}

std::optional<double> silence_start_of(std::string_view rest) {
    // The number ends at the first white space; without any, substr takes the whole rest.
    return platform::parse_decimal(rest.substr(0, rest.find_first_of(" \t\r\n\v\f")));
}

std::optional<double> silence_end_of(std::string_view rest) {
    // Cuts the duration that ffmpeg puts on the same line: "12.5 | silence_duration: 2.5" reads as
    // 12.5.
    return platform::parse_decimal(trim_white_space(rest.substr(0, rest.find('|'))));
}

std::string log_text(const platform::ProcessOutput& out) { return platform::lossy_utf8(out.stderr_bytes); }
}  // namespace

double probed_duration_sec(const json& probe) {
    const json* duration = nullptr;
    if (probe.is_object() && probe.contains("format") && probe["format"].is_object() && probe["format"].contains("duration"))
        duration = &probe["format"]["duration"];
    // A text that does not parse as a number falls through to the default of 600.
    if (duration && duration->is_string())
        if (auto parsed = platform::parse_decimal(duration->get<std::string>())) return *parsed;
    if (duration && duration->is_number()) return duration->get<double>();
    return 600;
}

Result<SilencedetectRun> run_silencedetect(jobs::FfmpegGate& gate, const std::string& path, double span) {
    // The two outputs are kept apart: progress goes to stdout through pipe:1 and gives the decoded
    // time, while the filter's messages are read from stderr.
    auto command = jobs::ffmpeg_command({"-hide_banner", "-nostats", "-i", path, "-t", platform::shortest_decimal(span),
                                         "-af", "silencedetect=n=-50dB:d=2", "-f", "null", "-", "-progress", "pipe:1"});
    auto out = gate.output(command);
    if (!out) return fail("Failed to run ffmpeg silencedetect: " + out.error());
    const std::string said(platform::trim_white_space(jobs::child_failure_text(command, *out)));
    if (!out->status.success()) return fail("Failed to run ffmpeg silencedetect: " + said);
    const double decoded = jobs::progress_out_time_sec(out->stdout_bytes);
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // Without this check an empty log from unread audio would look like unbroken speech.
    if (!(decoded > 0)) return fail(fmt::format("No audio could be decoded from {}: {}", path, said));
    return SilencedetectRun{log_text(*out), decoded};
}

SilenceRanges parse_ffmpeg_silencedetect(std::string_view log, double duration) {
    SilenceRanges ranges;
    // A start still waiting for its end: a flag and a value, as GCC 12 takes an optional's payload
    // for uninitialised here.
    bool pending = false;
    double pending_start = 0;
    for (std::string_view line : platform::split_lines(log)) {
        if (auto rest = after_tag(line, "silence_start:")) {
            // An unreadable start changes nothing; a readable one replaces a start that is still
            // waiting.
            if (auto start = silence_start_of(*rest)) {
                pending = true;
                pending_start = *start;
            }
            continue;
        }
        if (auto rest = after_tag(line, "silence_end:")) {
            auto end = silence_end_of(*rest);
            // An unreadable end leaves the silence open, so a later end or the end of the audio
            // can still close it.
            if (!end) continue;
            // An end with no open start is ignored, and one not after its start drops the pair.
            // The flag is cleared in each case.
            if (pending && *end > pending_start) ranges.silence.emplace_back(pending_start, *end);
            pending = false;
        }
    }
    if (pending && duration > pending_start) ranges.silence.emplace_back(pending_start, duration);
    std::stable_sort(ranges.silence.begin(), ranges.silence.end(),
                     [](const SecondsRange& a, const SecondsRange& b) { return a.first < b.first; });

    if (ranges.silence.empty()) {
        if (duration > 0) ranges.speech.emplace_back(0.0, duration);
        return ranges;
    }
    // The cursor is the latest end of silence so far. Silences 0-3 and 10-12 in 20 s give speech
    // 3-10 and 12-20; nothing is added before the first, as it starts at 0.
    double cursor = 0;
    for (const auto& [start, end] : ranges.silence) {
        if (start > cursor + kSpeechGapMargin) ranges.speech.emplace_back(cursor, start);
        // Taking the larger value stops a silence that lies inside an earlier one from moving the
        // cursor back and turning silent time into speech.
        cursor = std::fmax(cursor, end);  // fmax keeps the cursor when an end is NaN
    }
    if (duration - kSpeechGapMargin > cursor) ranges.speech.emplace_back(cursor, duration);
    return ranges;
}

SpeechActivityScan speech_activity_from_ffmpeg_ranges(const SilenceRanges& ranges, double duration) {
    SpeechActivityScan scan;
    for (const auto& [start, end] : ranges.speech) {
        // The log gives only times, so 0.5 is a fixed filler and not a measurement.
        scan.speech_segments.push_back({start, end, 0.5});
        scan.activity_intervals.push_back({start, end, 0.5});
    }
    for (const auto& [start, end] : ranges.silence) scan.silence_periods.push_back({start, end});
    // 0 can mean either that speech starts at once or that there is none; the speech list tells
    // which.
    scan.first_speech_start = ranges.speech.empty() ? 0 : ranges.speech.front().first;
    scan.duration_sec = duration;
    scan.method = "ffmpeg_silencedetect";
    return scan;
}

Result<SpeechActivityScan> ffmpeg_silencedetect_scan(jobs::FfmpegGate& gate, const std::string& path, double duration) {
    // fmax also turns a NaN duration into 1, so ffmpeg gets a usable limit.
    const SilencedetectRun run = TRY(run_silencedetect(gate, path, std::fmax(duration, 1.0)));
    // If 600 s were asked for and 90 decoded, the span is 90; keeping 600 would count the 510 s
    // that were never read as speech or silence.
    const double span = std::fmin(std::fmax(duration, 1.0), run.decoded_sec);
    return speech_activity_from_ffmpeg_ranges(parse_ffmpeg_silencedetect(run.log, span), span);
}

}  // namespace analysis
