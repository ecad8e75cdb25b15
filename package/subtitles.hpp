#pragma once
// The package's subtitle views: transcript words read leniently from the payload, grouped into
// caption cues, and rendered as WebVTT and SubRip. Pure functions; nothing here fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"

namespace tavik_package {
// One transcript word as the views read it; texts as stored, not trimmed.
struct ParsedWord {
    double start = 0;
    double end = 0;
    std::string word;
    std::optional<std::string> speaker;
    std::optional<std::int64_t> channel;
};

struct Caption {
    std::string text;  // the speaker label prefix included
    double start = 0;
    double end = 0;
};

// Objects with numeric "start" and "end" and a string "word" become words, in input order; every
// other value is skipped.
std::vector<ParsedWord> parse_words_from_json_values(const std::vector<platform::json>& values);

// The trimmed speaker, else "Channel {channel + 1}", else "Speaker".
std::string speaker_label_for_word(const ParsedWord& word);

// The words' texts joined with one space.
std::string join_words(const std::vector<ParsedWord>& words);

// A cue's text on one line: a stored word or speaker holding a line break and a timing line would
// otherwise add a cue of its own, and a blank line would end the cue. Line breaks (CR, LF,
// U+2028, U+2029) and every other control character become a space; NUL is dropped.
std::string single_line_cue_text(std::string_view text);

// "{label}: {words}" for one cue's words (non-empty), the space before , . ! ? ; : removed, on one
// line. The WebVTT text escapes it further; the SubRip text holds it as it is.
std::string caption_text_for_buffer(const std::vector<ParsedWord>& words);

// Cues closed on a label change, past 84 bytes of cue text or past 4.0 s.
std::vector<Caption> words_to_captions(const std::vector<ParsedWord>& words);

// "HH:MM:SS,mmm" / "HH:MM:SS.mmm": halves away from zero, negatives and NaN as 0, saturating.
std::string to_srt_time(double seconds);
std::string to_vtt_time(double seconds);

std::string words_to_vtt(const std::vector<ParsedWord>& words);
std::string words_to_srt(const std::vector<ParsedWord>& words);

// The WebVTT and SubRip entry paths beside the primary audio entry ("audio/mix.flac" gives
// "audio/mix.vtt" and "audio/mix.srt").
std::pair<std::string, std::string> co_located_subtitle_paths(const std::string& audio_entry);

// Whole units of `value` rounded or floored as the caller chose, 0 for negatives and NaN, the
// unsigned 64-bit maximum beyond it. Shared by the cue times and the Word view's stamps.
std::uint64_t saturating_count(double value);
// "{h}:{mm}:{ss}" of whole seconds, hours at least two digits.
std::string hours_minutes_seconds(std::uint64_t whole_seconds);
}  // namespace tavik_package
