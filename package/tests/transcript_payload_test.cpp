/*
 * Pins down the JSON text a transcript payload is written as, and what the reader accepts or
 * refuses, down to the wording and column of its errors. The write tests start from minimal(), set
 * a few members and compare whole lines or fragments of the text. The table of read cases goes
 * through read_outcome(), which writes a successful read out again, so one string comparison
 * covers the members together. The last test ties both directions: what the bounded writer refuses
 * must be refused on reading too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "package/transcript_payload.hpp"

using platform::json;
using tavik_document::TavikPackageTranscriptPayload;
using tavik_document::transcript_payload_from_json;
using tavik_document::transcript_payload_to_json;

namespace {
TavikPackageTranscriptPayload minimal() {
    TavikPackageTranscriptPayload p;
    p.version = 2;
    return p;
}

// The written text's line holding the key, without its indentation.
std::string line_of(const std::string& text, const std::string& key) {
    // The newline and exactly two spaces in the pattern limit the search to top-level members,
    // since a nested key is indented deeper. at + 3 skips those three characters, and because the
    // closing brace stands on a line of its own, even the last member has a newline to end at.
    auto at = text.find("\n  \"" + key + "\": ");
    if (at == std::string::npos) return "missing";
    auto end = text.find('\n', at + 1);
    return text.substr(at + 3, end - at - 3);
}

std::string read_outcome(std::string_view text) {
    auto r = transcript_payload_from_json(text);
    if (!r) return r.error();
    return "ok " + transcript_payload_to_json(*r);
}
}  // namespace

// Twenty-five members plus the two brace lines give 27 lines, and no newline follows the closing
// brace, hence 26 newlines. The unset caseTitle and caseDetails are left out instead of being
// written as null.
TEST(TranscriptPayloadWrite, MinimalRecordIs27Lines) {
    std::string text = transcript_payload_to_json(minimal());
    const char* keys[] = {"caseMetadata", "scheduledStartAt", "duration", "selectionHistory", "checkpoints",
                          "stepResults", "recipeId", "recipeExecution", "status", "reviewerStatus",
                          "progressPercent", "channelFiles", "channelConfig", "activityAnalysis", "audioChunks",
                          "waveformPeaks", "channelPeaks", "notesJson", "overtalkRegions", "editHistory"};
    std::string expected = "{\n  \"version\": 2,\n  \"audioPath\": \"\",\n  \"words\": [],\n  \"paragraphs\": [],\n";
    for (const char* k : keys) expected += std::string("  \"") + k + "\": null,\n";
    expected += "  \"updatedAt\": null\n}";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
    EXPECT_EQ(text.back(), '}');
}

// Covers values that could be written in more than one way: a whole double keeps its .0, NaN
// becomes null, and a float prints in its short form, 0.1f as 0.1 and not with the longer digits
// of its double value.
TEST(TranscriptPayloadWrite, ValueForms) {
    auto p = minimal();
    p.duration = 93;
    p.progressPercent = std::nan("");
    // The keys go in as b, a, C and come out as C, a, b: json keeps object keys sorted by byte,
    // and capitals sort before small letters.
    p.caseMetadata = json{{"b", 1}, {"a", 2}, {"C", 3}};
    p.words = {json::parse(R"({"text":"a\u0001\"/\u007f","s":1.5,"n":-4})")};
    // An engaged but empty list must come out as [], distinct from the null of the untouched
    // checkpoints.
    p.audioChunks.emplace();
    p.waveformPeaks = analysis::WaveformPeaksDto{2, 1.0, {0.1f, -1.0f}, {0.5f, NAN}};
    p.selectionHistory = std::vector<json>{};
    std::string text = transcript_payload_to_json(p);
    EXPECT_EQ(line_of(text, "duration"), "\"duration\": 93.0,");
    EXPECT_EQ(line_of(text, "progressPercent"), "\"progressPercent\": null,");
    EXPECT_NE(text.find("\"caseMetadata\": {\n    \"C\": 3,\n    \"a\": 2,\n    \"b\": 1\n  },"), std::string::npos);
    EXPECT_NE(text.find("\"n\": -4,\n      \"s\": 1.5,\n      \"text\": \"a\\u0001\\\"/\x7f\""), std::string::npos);
    EXPECT_EQ(line_of(text, "audioChunks"), "\"audioChunks\": [],");
    EXPECT_EQ(line_of(text, "selectionHistory"), "\"selectionHistory\": [],");
    EXPECT_EQ(line_of(text, "checkpoints"), "\"checkpoints\": null,");
    EXPECT_NE(text.find("\"waveformPeaks\": {\n    \"bins\": 2,\n    \"duration\": 1.0,\n    \"min\": [\n      0.1,\n"
                        "      -1.0\n    ],\n    \"max\": [\n      0.5,\n      null\n    ]\n  },"),
              std::string::npos);
}

TEST(TranscriptPayloadWrite, WrittenThenReadGivesTheSameText) {
    auto p = minimal();
    p.audioPath = "/h/é.trm";
    p.duration = 12.25;
    // stepResults takes any JSON values, here an object, a string and a number, unlike words,
    // whose entries must be objects.
    p.stepResults = std::vector<json>{json{{"stepId", "x"}}, "plain", 3};
    p.audioChunks = std::vector<store::AudioChunkInsert>{{-1, 0, "/a/mix.mp3", 0, 600.5, 600.5, std::nullopt},
                                                              {0, 1, "/a/c.mp3", 600.5, 1200, 599.5, "/src.trm"}};
    p.waveformPeaks = analysis::WaveformPeaksDto{1, 3, {-0.25f}, {0.3f}};
    p.channelPeaks = json{{"0", {1, 2}}};
    p.status = "DONE";
    p.updatedAt = "2026-01-01T00:00:00.120+00:00";
    p.caseTitle = "State v. Doe";
    p.caseDetails = "Judge Lee";
    std::string text = transcript_payload_to_json(p);
    EXPECT_TRUE(text.ends_with("\"updatedAt\": \"2026-01-01T00:00:00.120+00:00\",\n  \"caseTitle\": \"State v. Doe\",\n"
                               "  \"caseDetails\": \"Judge Lee\"\n}")) << "after the members older readers know";
    auto back = transcript_payload_from_json(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(transcript_payload_to_json(*back), text);
    EXPECT_EQ(back->audioChunks->at(1).sourceFile, "/src.trm");
    EXPECT_FALSE(back->audioChunks->at(0).sourceFile);
    EXPECT_EQ(back->waveformPeaks->max, std::vector<float>{0.3f});
}

TEST(TranscriptPayloadRead, Cases) {
    const std::string empty = transcript_payload_to_json(TavikPackageTranscriptPayload{});
    struct Case { std::string text; std::string expected; };
    // Columns count from 1 and, for a wrong scalar, point at its last character: in
    // {"version":2.0} the number fills columns 12 to 14, so 14 is reported. A duplicate key is
    // reported at its closing quote, column 19 in the words case. Null means absent for the
    // optional members but is a type error for audioPath and words, which have no absent state.
    const Case cases[] = {
        {"{}", "ok " + empty},                                              // every member at its default
        {R"({"Words":[1],"extra":{"x":[1,2]}})", "ok " + empty},            // unknown keys, case included, skipped
        {R"({"status":null,"caseMetadata":null,"audioChunks":null})", "ok " + empty},  // null: absent
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"({"words":[],"words":[]})", "duplicate field `words` at line 1 column 19"},
        {R"({"words":null})", "invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"audioPath":null})", "invalid type: null, expected a string at line 1 column 17"},
        {R"({"version":2.0})", "invalid type: floating point `2.0`, expected i32 at line 1 column 14"},
        {R"({"version":2e0})", "invalid type: floating point `2.0`, expected i32 at line 1 column 14"},
        {R"({"version":"2"})", "invalid type: string \"2\", expected i32 at line 1 column 14"},
        {R"({"version":-2147483649})", "invalid value: integer `-2147483649`, expected i32 at line 1 column 22"},
        {R"({"duration":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 15"},
        {R"({"stepResults":{}})", "invalid type: map, expected a sequence at line 1 column 15"},
        {R"({"audioChunks":[{"channelIndex":0}]})", "missing field `chunkIndex` at line 1 column 33"},
        {R"({"audioChunks":[[0,0,"f",0,1,1,null,"more"]]})", "trailing characters at line 1 column 37"},
        {R"({"waveformPeaks":{"bins":1,"duration":1,"min":[0],"max":[0],"bins":1}})",
         "duplicate field `bins` at line 1 column 66"},
        {R"({"waveformPeaks":{"bins":1,"duration":1,"min":[0]}})", "missing field `max` at line 1 column 49"},
        {R"({"waveformPeaks":[]})", "invalid length 0, expected struct WaveformPeaksDto with 4 elements at line 1 column 18"},
        {"5", "invalid type: integer `5`, expected struct TavikPackageTranscriptPayload at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_outcome(c.text), c.expected) << c.text;
}

TEST(TranscriptPayloadRead, ValuesAndForms) {
    auto p = transcript_payload_from_json(R"({"version":2,"duration":12,"words":[{"b":1,"b":2}]})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->version, 2);
    EXPECT_EQ(*p->duration, 12.0);
    EXPECT_EQ(p->words.at(0), json({{"b", 2}}));  // inside a value a repeated key keeps its last value

    // In the positional form the elements fill the members in the order the reader declares them,
    // and members past the end of a short array keep their defaults.
    auto positional = transcript_payload_from_json(R"([7, "/a.trm", [{"word":"a"}]])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->version, 7);
    EXPECT_EQ(positional->audioPath, "/a.trm");
    EXPECT_EQ(positional->words, (std::vector<json>{json{{"word", "a"}}}));
    EXPECT_TRUE(positional->paragraphs.empty());
    EXPECT_FALSE(positional->status);

    // Four values and 21 nulls make the 25 members up to updatedAt, and two more elements fill
    // caseTitle and caseDetails. A 28th has no member to go to, and the error column is where it
    // starts: 11 characters, 23 times five for the nulls and one comma come before it, so 128.
    std::string all = "[2,\"\",[],[]";
    for (int k = 0; k < 21; ++k) all += ",null";
    EXPECT_TRUE(transcript_payload_from_json(all + "]"));
    EXPECT_TRUE(transcript_payload_from_json(all + ",\"State v. Doe\",null]")) << "the case title and details follow";
    EXPECT_EQ(read_outcome(all + ",null,null,null]"), "trailing characters at line 1 column 128");

    // NaN does not survive a round trip: it is written as null, and null reads as an absent
    // member.
    std::string nan_written = transcript_payload_to_json([] {
        TavikPackageTranscriptPayload n;
        n.duration = std::nan("");
        return n;
    }());
    auto nan_back = transcript_payload_from_json(nan_written);
    ASSERT_TRUE(nan_back);
    EXPECT_FALSE(nan_back->duration);

    // The top-level object, the words list and a word are three of the 127 levels.
    std::string deep = R"({"words":[{"x":)" + std::string(124, '[') + std::string(124, ']') + "}]}";
    EXPECT_TRUE(transcript_payload_from_json(deep));
    // One bracket more makes the 128th level. The text before the brackets is 15 characters long,
    // so the 125th bracket sits at column 140, where the reader stops.
    std::string too_deep = R"({"words":[{"x":)" + std::string(125, '[') + std::string(125, ']') + "}]}";
    EXPECT_EQ(read_outcome(too_deep), "recursion limit exceeded at line 1 column 140");
}

// The writer holds a payload to the bounds its reader holds the text to, and says why in a sentence
// before anything is written: the app never writes a package it then refuses to open.
TEST(TranscriptPayloadWrite, RefusesWhatItsReaderWouldRefuse) {
    const std::string most(tavik_document::kMaxWordTextBytes, 'x');
    auto words_of = [](std::vector<json> words) {
        auto p = minimal();
        p.words = std::move(words);
        return p;
    };
    struct Case {
        const char* why;
        TavikPackageTranscriptPayload payload;
        const char* refusal;  // none: written, and read back alike
    };
    // The two size cases each cross one bound only. 16,400 words of 4096 bytes hold 67,174,400
    // bytes of text, just over the 67,108,864 allowed, in few values. 24,000,000 / 16 + 1 gives
    // 1,500,001 empty objects, many values in few bytes; at 16 each they come to 24,000,016. Their
    // expected messages stop before the measured size, since only the beginning is compared.
    const Case cases[] = {
        {"a word of the longest text", words_of({json{{"word", most}}}), nullptr},
        {"a word one byte longer", words_of({json{{"word", "a"}}, json{{"word", most + "x"}}}),
         "The transcript cannot be written into its package: word 2 of 2: a word's text is longer than 4096 bytes. The package "
         "was left as it was."},
        {"a word that is no object", words_of({json("a")}),
         "The transcript cannot be written into its package: word 1 of 1: a word is not an object. The package was left as it was."},
        {"more bytes than a package may hold", words_of(std::vector<json>(16'400, json{{"word", most}})),
         "The transcript is too large for its package: its 16400 words and history take "},
        {"more values than a package may hold",
         words_of(std::vector<json>(tavik_document::kMaxTranscriptJsonValues / 16 + 1, json::object())),
         "The transcript is too large for its package: its 1500001 words and history hold "},
    };
    for (const auto& c : cases) {
        auto written = tavik_document::transcript_json_within_bounds(c.payload);
        if (!c.refusal) {
            ASSERT_TRUE(written) << c.why << ": " << written.error();
            EXPECT_TRUE(transcript_payload_from_json(*written)) << c.why;
            continue;
        }
        ASSERT_FALSE(written) << c.why;
        EXPECT_TRUE(written.error().starts_with(c.refusal)) << c.why << ": " << written.error();
        // as a package's reader takes it: its bytes bounded as the entry is read, then parsed
        const std::string text = transcript_payload_to_json(c.payload);
        EXPECT_TRUE(text.size() > tavik_document::kMaxTranscriptJsonBytes || !transcript_payload_from_json(text))
            << c.why << ": the reader refuses it too";
    }
}
