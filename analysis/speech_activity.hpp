#pragma once
// The one record every speech-activity analysis produces, whichever method found it: speech
// stretches, silences, a level per stretch of activity, where speech first begins, the length of
// the audio covered and the method's name. Times are seconds from the start of the analysed audio.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace analysis {
struct SpeechSegment {
    double start = 0;
    double end = 0;
    std::optional<double> confidence;  // left out of the JSON form when absent
};

struct TimeRange {
    double start = 0;
    double end = 0;
};

struct ActivityInterval {
    double start = 0;
    double end = 0;
    double avg_level = 0;  // 0..1 by convention
};

struct SpeechActivityScan {
    std::vector<SpeechSegment> speech_segments;
    std::vector<TimeRange> silence_periods;
    std::vector<ActivityInterval> activity_intervals;
    double first_speech_start = 0;
    double duration_sec = 0;
    std::string method;
};

// The reply of scan_speech_activity: the six snake_case keys in declared order.
platform::ordered_json speech_activity_scan_json(const SpeechActivityScan& scan);

// Readers of one item of the speech-activity script's lists; nothing when the item has no numeric
// "start" and "end". Only JSON numbers count as numbers (the text "1.0" does not).
std::optional<SpeechSegment> speech_segment_from_value(const platform::json& item);
std::optional<TimeRange> time_range_from_value(const platform::json& item);
// The level is "avgLevel" when the item has that key at all, else "avg_level"; 0.7 when the chosen
// value is no number or neither key exists.
std::optional<ActivityInterval> activity_interval_from_value(const platform::json& item);

// The transcript's stored activity analysis: {"activityIntervals", "firstSpeechStart",
// "scanMethod", "silencePeriods"} compact, without the speech segments and the duration.
Result<std::string> speech_activity_scan_to_activity_json(const SpeechActivityScan& scan);

}  // namespace analysis
