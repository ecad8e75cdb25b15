/*
 * Converts speech-activity data between JSON and the structs. Single items are read through
 * span_of, which demands a numeric start and end, and each reader then adds its own optional
 * field. Whole scans are written in two forms, one with snake_case keys as a reply and a shorter
 * camelCase one as text to be stored; only the latter passes through plain_exponents. No state is
 * shared between calls.
 */
#include "analysis/speech_activity.hpp"

#include <cctype>

namespace analysis {
using platform::json;
using platform::ordered_json;

namespace {
std::optional<double> number_at(const json& item, const char* key) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<TimeRange> span_of(const json& item) {
    // Must come first: the callers look up further keys in the item only after this check has
    // passed.
    if (!item.is_object()) return std::nullopt;
    auto start = number_at(item, "start"), end = number_at(item, "end");
    // No order is enforced, so an end before its start is passed on as it is.
    if (!start || !end) return std::nullopt;
    return TimeRange{*start, *end};
}

// The JSON writer prints exponents as "e+16" and "e-07"; the stored forms have always read "e16"
// and "e-7". Only number tokens are touched: a string may hold anything.
std::string plain_exponents(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out += c;
        if (in_string) {
            // Takes the escaped character along, so that \" does not end the string. JSON text has
            // a character after every backslash, which keeps the index in range.
            if (c == '\\') out += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') { in_string = true; continue; }
        if (c != 'e' && c != 'E') continue;
        // A plus is skipped and a minus kept, then leading zeros are dropped while another digit
        // follows: "1e+16" becomes "1e16", "1e-07" becomes "1e-7", and "e+00" keeps its last zero
        // as "e0".
        if (i + 1 < text.size() && text[i + 1] == '+') ++i;
        else if (i + 1 < text.size() && text[i + 1] == '-') out += text[++i];
        while (i + 2 < text.size() && text[i + 1] == '0' && std::isdigit(static_cast<unsigned char>(text[i + 2]))) ++i;
    }
    return out;
}
}  // namespace

ordered_json speech_activity_scan_json(const SpeechActivityScan& scan) {
    // The ordered type keeps keys in the order they are inserted, so the order written below is
    // the order in the output.
    ordered_json segments = ordered_json::array(), silences = ordered_json::array(), intervals = ordered_json::array();
    for (const auto& s : scan.speech_segments) {
        ordered_json item{{"start", s.start}, {"end", s.end}};
        if (s.confidence) item["confidence"] = *s.confidence;
        segments.push_back(std::move(item));
    }
    // The nested braces form an object, because each inner pair starts with a string.
    for (const auto& r : scan.silence_periods) silences.push_back({{"start", r.start}, {"end", r.end}});
    for (const auto& a : scan.activity_intervals)
        intervals.push_back({{"start", a.start}, {"end", a.end}, {"avg_level", a.avg_level}});
    return {{"speech_segments", std::move(segments)},
            {"silence_periods", std::move(silences)},
            {"activity_intervals", std::move(intervals)},
            {"first_speech_start", scan.first_speech_start},
            {"duration_sec", scan.duration_sec},
            {"method", scan.method}};
}

std::optional<SpeechSegment> speech_segment_from_value(const json& item) {
    auto span = span_of(item);
    if (!span) return std::nullopt;
    // A confidence that is missing or not a number stays empty and does not reject the segment.
    return SpeechSegment{span->start, span->end, number_at(item, "confidence")};
}

std::optional<TimeRange> time_range_from_value(const json& item) { return span_of(item); }

std::optional<ActivityInterval> activity_interval_from_value(const json& item) {
    auto span = span_of(item);
    if (!span) return std::nullopt;
    // The key's presence decides, not its value: with avgLevel null and avg_level 0.3 the level is
    // 0.7, not 0.3.
    const char* key = item.contains("avgLevel") ? "avgLevel" : "avg_level";
    return ActivityInterval{span->start, span->end, number_at(item, key).value_or(0.7)};
}

Result<std::string> speech_activity_scan_to_activity_json(const SpeechActivityScan& scan) {
    ordered_json intervals = ordered_json::array(), silences = ordered_json::array();
    // Keys are written in alphabetical order by hand, here and in the record below, since the
    // ordered type does not sort them. Reordering them changes the stored text.
    for (const auto& a : scan.activity_intervals)
        intervals.push_back({{"avgLevel", a.avg_level}, {"end", a.end}, {"start", a.start}});
    for (const auto& r : scan.silence_periods) silences.push_back({{"end", r.end}, {"start", r.start}});
    ordered_json record{{"activityIntervals", std::move(intervals)},
                        {"firstSpeechStart", scan.first_speech_start},
                        {"scanMethod", scan.method},
                        {"silencePeriods", std::move(silences)}};
    try {
        // The strict handler throws on text that is not valid UTF-8, which the method name could
        // hold; the catch turns that into a failed Result. NaN and infinite numbers do not throw
        // but are written as null.
        return plain_exponents(record.dump(-1, ' ', false, ordered_json::error_handler_t::strict));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
}  // namespace analysis
