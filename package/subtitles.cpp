/*
 * Turns transcript words from JSON into caption cues and writes these as WebVTT or SubRip text.
 * Parsing skips unusable values, words_to_captions gathers consecutive words into runs, and
 * caption_text_for_buffer makes the text of a run, which also serves to measure it. Both writers
 * start from the same cues and differ in the time separator, the cue numbers and the escaping. No
 * state is kept between calls.
 */
#include "package/subtitles.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "package/paths.hpp"
#include "platform/text.hpp"

namespace tavik_package {
namespace {
// Counts bytes, not characters, of the finished line with its speaker label and before WebVTT
// escaping; an "é" in UTF-8 takes two.
constexpr size_t kMaxCueBytes = 84;
// Measured from the start of a cue's first word to the end of its last, pauses included.
constexpr double kMaxCueSeconds = 4.0;

// Integers only: 1.0 and 1e0 are no channel.
std::optional<std::int64_t> channel_of(const platform::json& value) {
    auto channel = platform::integer_of<std::int64_t>(value, "i64");
    return channel ? std::optional(*channel) : std::nullopt;
}

// WebVTT cue text is markup: "&", "<" and ">" are written as references, which also breaks a
// "-->" that would end the cue's text.
std::string vtt_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Reads the source text once, character by character, so the ampersand of a reference just
    // written is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string cue_time(double seconds, char separator) {
    // Rounds to whole milliseconds before splitting off the seconds, so a carry reaches the
    // minutes: 59.9996 s becomes 60000 ms and prints as 00:01:00.000, not as 59 seconds and 1000
    // milliseconds.
    std::uint64_t ms = saturating_count(std::round(seconds * 1000.0));
    return fmt::format("{}{}{:03}", hours_minutes_seconds(ms / 1000), separator, ms % 1000);
}
}  // namespace

std::vector<ParsedWord> parse_words_from_json_values(const std::vector<platform::json>& values) {
    std::vector<ParsedWord> words;
    for (const auto& v : values) {
        if (!v.is_object()) continue;
        auto start = v.find("start"), end = v.find("end"), word = v.find("word");
        if (start == v.end() || end == v.end() || word == v.end()) continue;
        if (!start->is_number() || !end->is_number() || !word->is_string()) continue;
        ParsedWord parsed{start->get<double>(), end->get<double>(), word->get<std::string>(), {}, {}};
        // A speaker or channel of the wrong type is left unset and the word is still kept, unlike
        // a wrong type in the three fields above.
        if (auto s = v.find("speaker"); s != v.end() && s->is_string()) parsed.speaker = s->get<std::string>();
        if (auto c = v.find("channel"); c != v.end()) parsed.channel = channel_of(*c);
        words.push_back(std::move(parsed));
    }
    return words;
}

std::string speaker_label_for_word(const ParsedWord& word) {
    if (word.speaker) {
        auto trimmed = platform::trim_white_space(*word.speaker);
        // A speaker made of white space falls through to the channel.
        if (!trimmed.empty()) return std::string(trimmed);
    }
    if (word.channel) {
        // Counted unsigned when not negative, so the largest channel still has a successor.
        std::int64_t c = *word.channel;
        // Channel 0 is labelled "Channel 1" and -1 "Channel 0"; 9223372036854775807 gives
        // 9223372036854775808, which the signed type could not hold.
        return c >= 0 ? fmt::format("Channel {}", static_cast<std::uint64_t>(c) + 1) : fmt::format("Channel {}", c + 1);
    }
    return "Speaker";
}

std::string join_words(const std::vector<ParsedWord>& words) {
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) joined += ' ';
        joined += words[i].word;
    }
    return joined;
}

std::string single_line_cue_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Gives 0 past the end of the text, which matches none of the sequences below, so a
        // sequence cut short is copied as it stands and nothing is read out of range.
        const auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
        if (c == 0) continue;
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080 to U+009F
            out += ' ';
            // Together with the loop's own step this passes both bytes of the character. Without
            // it the second byte would be copied alone as invalid UTF-8. The three-byte cases
            // below skip two for the same reason.
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {  // U+2028, U+2029
            out += ' ';
            i += 2;
        } else if (c == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) {
            // U+FFFE, U+FFFF: no characters, and readers of subtitle files drop the cue holding them
            out += ' ';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string caption_text_for_buffer(const std::vector<ParsedWord>& words) {
    std::string joined = join_words(words);
    // Punctuation may come as a word of its own: "Yes", ",", "no" are joined as "Yes , no" and
    // become "Yes, no".
    for (std::string_view mark : {",", ".", "!", "?", ";", ":"}) platform::replace_all(joined, fmt::format(" {}", mark), mark);
    // The label is taken from the first word, which is enough because words_to_captions keeps
    // words of different labels apart. It passes through single_line_cue_text too, since a stored
    // speaker can hold a line break.
    return single_line_cue_text(fmt::format("{}: {}", speaker_label_for_word(words.front()), joined));
}

std::vector<Caption> words_to_captions(const std::vector<ParsedWord>& words) {
    std::vector<Caption> cues;
    std::vector<ParsedWord> run;
    // Needs a non-empty run, as it takes the first and last word.
    auto close = [&] { cues.push_back({caption_text_for_buffer(run), run.front().start, run.back().end}); };
    for (const auto& w : words) {
        // The first word of a run is accepted without any test, so a single word beyond a limit
        // still gets a cue of its own.
        if (run.empty()) {
            run.push_back(w);
            continue;
        }
        // Compared before `w` is added, because afterwards run.back() would be `w` itself.
        bool label_changes = speaker_label_for_word(run.back()) != speaker_label_for_word(w);
        // Added on trial, so that the length is measured on the text the cue would really have,
        // label and closed-up punctuation included.
        run.push_back(w);
        bool too_long = caption_text_for_buffer(run).size() > kMaxCueBytes;
        // A run starting at 10.0 s still takes a word ending at 14.0 s; one ending at 14.5 s
        // begins the next cue.
        bool too_late = w.end - run.front().start > kMaxCueSeconds;
        if (label_changes || too_long || too_late) {
            // The run held at least one word before the trial, so it is not empty when closed. The
            // word taken out starts the next run and is not lost.
            run.pop_back();
            close();
            run.assign(1, w);
        }
    }
    // The last run has no following word to close it.
    if (!run.empty()) close();
    return cues;
}

std::uint64_t saturating_count(double value) {
    // NaN needs its own test because comparisons with it are false, and converting it to an
    // integer is undefined.
    if (std::isnan(value) || value <= 0) return 0;
    // The bound is 2^64, which a double holds exactly, while the largest 64-bit integer is not
    // representable as one. From there on the cast below would be undefined.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::string hours_minutes_seconds(std::uint64_t s) {
    // 3725 gives 01:02:05. Hours are not wrapped at 24 and grow beyond two digits when needed.
    return fmt::format("{:02}:{:02}:{:02}", s / 3600, s % 3600 / 60, s % 60);
}

std::string to_srt_time(double seconds) { return cue_time(seconds, ','); }
std::string to_vtt_time(double seconds) { return cue_time(seconds, '.'); }

std::string words_to_vtt(const std::vector<ParsedWord>& words) {
    std::string out = "WEBVTT\n\n";
    auto cues = words_to_captions(words);
    for (size_t i = 0; i < cues.size(); ++i) {
        // A cue's text ends with one line break; this second one makes the blank line that
        // separates it from the next cue.
        if (i) out += "\n";
        out += fmt::format("{} --> {}\n{}\n", to_vtt_time(cues[i].start), to_vtt_time(cues[i].end), vtt_escaped(cues[i].text));
    }
    if (cues.empty()) out += "\n";
    return out;
}

std::string words_to_srt(const std::vector<ParsedWord>& words) {
    std::string out;
    auto cues = words_to_captions(words);
    for (size_t i = 0; i < cues.size(); ++i) {
        if (i) out += "\n";
        // SubRip cues are numbered from 1. The text goes out unescaped, in contrast to
        // words_to_vtt.
        out += fmt::format("{}\n{} --> {}\n{}\n", i + 1, to_srt_time(cues[i].start), to_srt_time(cues[i].end), cues[i].text);
    }
    // An empty file is no SubRip file to any reader: one empty cue at the start is.
    if (cues.empty()) out = "1\n00:00:00,000 --> 00:00:00,000\n\n";
    return out;
}

std::pair<std::string, std::string> co_located_subtitle_paths(const std::string& audio_entry) {
    std::string entry = audio_entry;
    while (entry.starts_with("./")) entry.erase(0, 2);
    // Backslashes are turned into "/" before the path is split, so "audio\mix.flac" also gives the
    // parent "audio".
    for (auto& c : entry)
        if (c == '\\') c = '/';
    std::string parent = path_parent(entry);
    std::string stem = path_stem(entry).value_or("mix");
    // An entry without a folder gets no leading slash: "hearing.wav" gives "hearing.vtt" and
    // "hearing.srt".
    std::string base = parent.empty() ? stem : fmt::format("{}/{}", parent, stem);
    return {base + ".vtt", base + ".srt"};
}
}  // namespace tavik_package
