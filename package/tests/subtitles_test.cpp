/*
 * Follows transcript words on their way to subtitle files. JSON values are parsed into words, each
 * word gets a speaker label, words are gathered into cues limited by label, length and time, and
 * the cues are written as VTT and SRT with their own time formats. Further tests feed in text that
 * would break the file formats and check where the two files are placed. Apart from the parsing
 * test, the words are built by hand, so each stage is tested without the one before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "package/subtitles.hpp"

using platform::json;
using namespace tavik_package;

namespace {
// Builds a word with the optional fields last. A speaker or channel left out, or given as {}, is
// absent, which is not the same as an empty text.
ParsedWord w(double start, double end, std::string word, std::optional<std::string> speaker = {},
             std::optional<std::int64_t> channel = {}) {
    return {start, end, std::move(word), std::move(speaker), channel};
}
}  // namespace

TEST(SubtitleWords, ParsesOnlyObjectsWithTimesAndText) {
    auto words = parse_words_from_json_values(json::parse(R"([
        {"start": 1, "end": 1.5, "word": "a", "speaker": "Judge", "channel": 2, "extra": true},
        {"start": "1", "end": 2, "word": "start as text"},
        {"start": 1, "end": 2},
        ["not", "an", "object"],
        "text",
        {"start": 2, "end": 3, "word": " b ", "speaker": null, "channel": 2.0},
        {"start": 3, "end": 4, "word": "c", "speaker": 7, "channel": 18446744073709551615},
        {"start": 4, "end": 5, "word": "d", "channel": -1},
        {"start": 5, "end": 6, "word": "e", "channel": 1e0}
    ])").get<std::vector<json>>());
    // Four of the nine values are dropped: the one with a text as start, the one without a word,
    // the array and the bare string. An unusable speaker or channel does not cost the word; just
    // that field is cleared. The count is asserted because the lines below index into the result.
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[0].word, "a");
    EXPECT_EQ(words[0].speaker, "Judge");
    EXPECT_EQ(words[0].channel, 2);
    EXPECT_EQ(words[1].word, " b ") << "copied untrimmed";
    EXPECT_FALSE(words[1].speaker) << "null is no speaker";
    EXPECT_FALSE(words[1].channel) << "2.0 is no channel";
    EXPECT_FALSE(words[2].speaker) << "a number is no speaker";
    // Wrapped into a signed number, this value would be -1, which is a channel the next word may
    // really have.
    EXPECT_FALSE(words[2].channel) << "beyond signed 64 bits";
    EXPECT_EQ(words[3].channel, -1);
    EXPECT_FALSE(words[4].channel) << "an exponent is no integer";
}

// The speaker is tried first, then the channel, then the fixed text. The largest channel shows
// that the one is added without signed overflow, giving 9223372036854775808.
TEST(SubtitleWords, SpeakerLabels) {
    struct Case { std::optional<std::string> speaker; std::optional<std::int64_t> channel; const char* label; };
    const Case cases[] = {
        {" Judge ", 3, "Judge"},                                 // trimmed speaker wins over the channel
        {"\u00a0\t", 0, "Channel 1"},                             // white-space speaker falls back to the channel
        {{}, 1, "Channel 2"},                                     // channel counted from one
        {"  ", {}, "Speaker"},                                    // nothing usable
        {{}, std::numeric_limits<std::int64_t>::max(), "Channel 9223372036854775808"},  // no overflow
    };
    for (const auto& c : cases) EXPECT_EQ(speaker_label_for_word(w(0, 1, "x", c.speaker, c.channel)), c.label);
}

// Words are joined with one space, and then the space before a punctuation mark is removed. The
// empty word in the second case leaves two spaces before the comma, of which one remains. The
// speaker label is trimmed and comes once, at the front.
TEST(SubtitleCues, TextJoinsAndTightensPunctuation) {
    EXPECT_EQ(caption_text_for_buffer({w(0, 1, "Hello", " Judge "), w(1, 2, ","), w(2, 3, "world"), w(3, 4, "!")}),
              "Judge: Hello, world!");
    EXPECT_EQ(caption_text_for_buffer({w(0, 1, "Hello"), w(1, 2, ""), w(2, 3, ",")}), "Speaker: Hello ,")
        << "only the one space before the comma goes";
    EXPECT_EQ(caption_text_for_buffer({w(0, 1, "a"), w(1, 2, "."), w(2, 3, "?"), w(3, 4, ";"), w(4, 5, ":")}),
              "Speaker: a.?;:");
}

// A run closes when the next word has another label, would make the text longer than 84 bytes, or
// ends more than 4 seconds after the run's start.
TEST(SubtitleCues, Segmentation) {
    // "Speaker: " is 9 bytes; 75 more reach exactly 84.
    const std::string seventy_four(74, 'x');
    struct Case { const char* why; std::vector<ParsedWord> words; std::vector<std::string> cues; };
    // The length is measured with the joining space: 9 + 74 + 1 is 84 with an empty word and 85
    // with "y". In the multi-byte case 9 + 36 + 1 and twenty letters of two bytes make 86 bytes,
    // though it is just 66 characters.
    const Case cases[] = {
        {"a label change closes the cue however close in time",
         {w(0, 0.1, "a", "A"), w(0.1, 0.2, "b", "B")}, {"A: a", "B: b"}},
        {"exactly 84 bytes stays one cue", {w(0, 1, seventy_four), w(1, 2, "")}, {"Speaker: " + seventy_four + " "}},
        {"85 bytes closes the run", {w(0, 1, seventy_four), w(1, 2, "y")}, {"Speaker: " + seventy_four, "Speaker: y"}},
        {"multi-byte text reaches the limit sooner",
         {w(0, 1, std::string(36, 'x')), w(1, 2, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9")},
         {"Speaker: " + std::string(36, 'x'), "Speaker: \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}},
        {"ending exactly 4.0 s after the run's start stays", {w(10, 11, "a"), w(13, 14, "b")}, {"Speaker: a b"}},
        {"ending 4.001 s after closes", {w(10, 11, "a"), w(13, 14.001, "b")}, {"Speaker: a", "Speaker: b"}},
        {"a long word alone is a cue of its own", {w(0, 1, "a"), w(1, 9, "long"), w(9, 9.5, "b")},
         {"Speaker: a", "Speaker: long", "Speaker: b"}},
        {"no words, no cues", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (const auto& cue : words_to_captions(c.words)) texts.push_back(cue.text);
        EXPECT_EQ(texts, c.cues) << c.why;
    }
    // The start comes from the first word and the end from the last. The second word ends 0.5
    // seconds before the run starts, so the time limit does not part them.
    auto cues = words_to_captions({w(2, 3, "late"), w(1, 1.5, "early")});
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].start, 2);
    EXPECT_EQ(cues[0].end, 1.5) << "words are not sorted; a cue may end before it starts";
}

// Seconds are rounded to whole milliseconds before they are split into fields; rounding the
// fraction alone could give 1000 in the last one. So 59.9996 becomes 60000 ms and then one full
// minute.
TEST(SubtitleTimes, RoundSaturateAndClamp) {
    struct Case { double seconds; const char* srt; };
    const Case cases[] = {
        {1.5, "00:00:01,500"},
        {3725.25, "01:02:05,250"},
        {59.9996, "00:01:00,000"},       // rounding carries into the minute
        {1.0005, "00:00:01,001"},        // 1000.5 ms: halves away from zero
        {-2, "00:00:00,000"},            // negatives as 0
        {-3, "00:00:00,000"},
        {std::nan(""), "00:00:00,000"},  // not a number as 0
        {360000, "100:00:00,000"},       // hours take more digits
        {1e300, "5124095576030:25:51,615"},  // saturates at the unsigned 64-bit millisecond count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_srt_time(c.seconds), c.srt) << c.seconds;
        std::string vtt = c.srt;
        // The two formats differ only in the mark before the milliseconds, so the expected VTT
        // time is made from the SRT one.
        vtt[vtt.rfind(',')] = '.';
        EXPECT_EQ(to_vtt_time(c.seconds), vtt) << c.seconds;
    }
}

TEST(SubtitleTexts, VttAndSrtHoldTheSameCues) {
    // The header ends with a blank line, and the final newline is written even when there are no
    // cues.
    EXPECT_EQ(words_to_vtt({}), "WEBVTT\n\n\n");
    EXPECT_EQ(words_to_srt({}), "1\n00:00:00,000 --> 00:00:00,000\n\n") << "one empty cue: readers refuse an empty file";
    // The first two words share a label and become one cue from 0.5 to 1.25. The third has no
    // speaker, so its channel 1 gives the label "Channel 2" and a new cue. SRT numbers its cues
    // from 1, VTT has no numbers.
    std::vector<ParsedWord> words = {w(0.5, 1, "Hello", "Judge"), w(1, 1.25, ".", "Judge"), w(2, 3, "Yes", {}, 1)};
    EXPECT_EQ(words_to_vtt(words),
              "WEBVTT\n\n"
              "00:00:00.500 --> 00:00:01.250\nJudge: Hello.\n\n"
              "00:00:02.000 --> 00:00:03.000\nChannel 2: Yes\n");
    EXPECT_EQ(words_to_srt(words),
              "1\n00:00:00,500 --> 00:00:01,250\nJudge: Hello.\n\n"
              "2\n00:00:02,000 --> 00:00:03,000\nChannel 2: Yes\n");
}

// Stored words and speakers are outside input: each cue shows exactly its words, on one line,
// and nothing in them can add, end or style a cue.
TEST(SubtitleTexts, HostileWordsStayInsideTheirCue) {
    struct Case { const char* why; ParsedWord word; std::string vtt_text, srt_text; };
    // Line breaks and most control characters become one space each and are not merged, so CR LF
    // leaves two; NUL is dropped. VTT also escapes &, < and >, which SRT keeps. In the last case
    // the literal is split after \x7F because the following d would be read as another hex digit,
    // and the length 13 is given because the text would otherwise end at the NUL; U+0085 takes two
    // of those bytes.
    const Case cases[] = {
        {"a blank line and a timing line", w(0, 1, "a\n\n00:00:00.000 --> 00:09:00.000\nspoof", "A"),
         "A: a  00:00:00.000 --&gt; 00:09:00.000 spoof", "A: a  00:00:00.000 --> 00:09:00.000 spoof"},
        {"a line separator in the speaker", w(0, 1, "x", "Ju\u2028dge\u2029"), "Ju dge: x", "Ju dge: x"},
        {"markup", w(0, 1, "<b>bold</b> & <c.x>", "A"), "A: &lt;b&gt;bold&lt;/b&gt; &amp; &lt;c.x&gt;", "A: <b>bold</b> & <c.x>"},
        {"the noncharacters U+FFFE and U+FFFF", w(0, 1, "a\uFFFEb\uFFFFc\uFFFDd", "A"), "A: a b c\uFFFDd", "A: a b c\uFFFDd"},
        {"CR LF, tab, DEL, C1 and NUL", w(0, 1, std::string("a\r\nb\tc\x7F" "d\u0085e\0f", 13), "A"), "A: a  b c d ef", "A: a  b c d ef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(words_to_vtt({c.word}), "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n" + c.vtt_text + "\n") << c.why;
        EXPECT_EQ(words_to_srt({c.word}), "1\n00:00:00,000 --> 00:00:01,000\n" + c.srt_text + "\n") << c.why;
    }
}

// Both files take the folder and stem of the audio entry, with "/" as separator whatever the entry
// used. An empty entry gives "mix" without a folder.
TEST(SubtitlePaths, BesideThePrimaryAudio) {
    struct Case { const char* entry; const char* vtt; const char* srt; };
    const Case cases[] = {
        {"audio/mix.flac", "audio/mix.vtt", "audio/mix.srt"},
        {"audio/recording_4ch.flac", "audio/recording_4ch.vtt", "audio/recording_4ch.srt"},
        {"mix.flac", "mix.vtt", "mix.srt"},                       // no parent
        {"", "mix.vtt", "mix.srt"},                               // nothing: "mix"
        {"./audio\\mix.flac", "audio/mix.vtt", "audio/mix.srt"},  // "./" dropped, backslashes as "/"
        {"././a/b.c.flac", "a/b.c.vtt", "a/b.c.srt"},            // last extension only
        {"audio/.hidden", "audio/.hidden.vtt", "audio/.hidden.srt"},  // a leading dot is no extension
    };
    for (const auto& c : cases) {
        auto [vtt, srt] = co_located_subtitle_paths(c.entry);
        EXPECT_EQ(vtt, c.vtt) << c.entry;
        EXPECT_EQ(srt, c.srt) << c.entry;
    }
}
