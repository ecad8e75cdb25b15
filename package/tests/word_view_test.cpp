/*
 * Checks how transcript words become speaker paragraphs, and how those become the lines of an
 * exported document. The first three tests cover paragraphs_from_json_or_words(): stored
 * paragraphs are matched to words by time, and words are grouped by speaker label when nothing is
 * stored. The result goes into format_speaker_paragraphs_for_export(), whose template rules have a
 * table of their own. The last test runs the whole path into a docx file and needs the unzip and
 * xmllint commands.
 */
#include <gtest/gtest.h>

#include "desktop/docx_writer.hpp"
#include "package/word_view.hpp"
#include "tests/support/fake_programs.hpp"

using platform::json;
using namespace tavik_package;
using testing_support::TempDir;

namespace {
ParsedWord w(double start, double end, std::string word, std::optional<std::string> speaker = {},
             std::optional<std::int64_t> channel = {}) {
    return {start, end, std::move(word), std::move(speaker), channel};
}

std::vector<json> values(const char* text) { return json::parse(text).get<std::vector<json>>(); }

std::vector<std::string> speakers(const std::vector<ExportParagraph>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.speaker);
    return out;
}

const std::string kDefault = "{timestamp} {speakerName}: {text}";
}  // namespace

TEST(WordViewParagraphs, FromStoredParagraphs) {
    // The slack of 0.001 on both bounds decides these words: 10 - 0.001 lets in a start of 9.999,
    // while 9.998 falls short although its end lies well inside. The matches keep the order of the
    // word list.
    std::vector<ParsedWord> words = {w(9.999, 20.001, "in"), w(9.998, 12, "early"), w(15, 16, "mid")};
    auto ps = paragraphs_from_json_or_words(values(R"([
        {"speaker": " Judge ", "start": 10, "end": 20},
        {"speaker": "Clerk", "start": 30, "end": 31, "text": "own text"},
        {"speaker": "Silent", "start": 40, "end": 41},
        {"speaker": 5, "start": 0, "end": 100},
        {"start": 0, "end": 100}
    ])"), words);
    ASSERT_EQ(speakers(ps), (std::vector<std::string>{" Judge ", "Clerk", "Silent"})) << "speaker kept untrimmed";
    ASSERT_EQ(ps[0].words.size(), 2u) << "9.999..20.001 belongs to 10..20, 9.998 does not";
    EXPECT_EQ(ps[0].words[0].word, "in");
    EXPECT_EQ(ps[0].words[1].word, "mid");
    ASSERT_EQ(ps[1].words.size(), 1u);
    EXPECT_EQ(ps[1].words[0].word, "own text") << "a paragraph without words speaks its own text";
    // The two spaces before Judge are the template's own and the one kept from the untrimmed name.
    // Silent is in the list with an empty word, and only the formatting drops it.
    EXPECT_EQ(format_speaker_paragraphs_for_export(ps, kDefault, false),
              "00:00:10  Judge : in mid\n00:00:30 Clerk: own text")
        << "a paragraph without words and text is left out";
}

TEST(WordViewParagraphs, StoredButNoneUsableGivesNothing) {
    // The choice between stored and grouped depends on whether the stored list is empty, not on
    // whether its entries can be used: here a null speaker and a bare 3 are both skipped.
    auto ps = paragraphs_from_json_or_words(values(R"([{"speaker": null, "start": 0, "end": 1}, 3])"), {w(0, 1, "word")});
    EXPECT_TRUE(ps.empty()) << "the words are not grouped in its place";
    EXPECT_EQ(format_speaker_paragraphs_for_export(ps, kDefault, false), "");
}

TEST(WordViewParagraphs, GroupedFromWords) {
    // Labels are compared trimmed, so " A " continues the paragraph of A. A word without a speaker
    // is labelled by its channel counted from one, channel 0 as Channel 1. A paragraph's end comes
    // from its last word, here 3 for the first.
    auto ps = paragraphs_from_json_or_words({}, {w(0, 1, "a", "A"), w(1, 2, "b", " A "), w(2, 3, "c", "A"),
                                                 w(3, 4, "d", {}, 0), w(4, 5, "e", {}, 1), w(5, 6, "f", "A")});
    EXPECT_EQ(speakers(ps), (std::vector<std::string>{"A", "Channel 1", "Channel 2", "A"}))
        << "equal labels that are not adjacent give separate paragraphs";
    EXPECT_EQ(ps[0].words.size(), 3u);
    EXPECT_EQ(ps[0].start, 0);
    EXPECT_EQ(ps[0].end, 3);
    EXPECT_TRUE(paragraphs_from_json_or_words({}, {}).empty());
}

TEST(WordViewText, TemplateAndStamps) {
    auto para = [](std::string speaker, double start, std::vector<std::string> texts) {
        ExportParagraph p{std::move(speaker), start, start + 1, {}};
        for (auto& t : texts) p.words.push_back(w(start, start + 1, std::move(t)));
        return p;
    };
    struct Case { const char* why; std::vector<ExportParagraph> ps; std::string tmpl; bool blank; std::string text; };
    // 3725.9 is floored to 3725, which is 1 hour, 2 minutes and 5 seconds. In the trimming case
    // the words are first joined by single spaces and then only the outer white space goes, the
    // wide space U+3000 included, so the comma keeps its space.
    const Case cases[] = {
        {"the example line", {para("Judge", 3725.9, {"Good", "morning"}), para("Clerk", 3727, {"Yes"})}, kDefault, false,
         "01:02:05 Judge: Good morning\n01:02:07 Clerk: Yes"},
        {"floor, not nearest", {para("A", 59.9, {"x"})}, kDefault, false, "00:00:59 A: x"},
        {"hours take more digits", {para("A", 360000, {"x"})}, kDefault, false, "100:00:00 A: x"},
        {"negative and NaN as zero", {para("A", -5, {"x"}), para("B", std::nan(""), {"y"})}, kDefault, false,
         "00:00:00 A: x\n00:00:00 B: y"},
        {"<newline> and <NEWLINE> break, other capitalisation stays",
         {para("A", 0, {"x"})}, "{speakerName}<newline>{text}<NEWLINE><Newline>", false, "A\nx\n<Newline>"},
        {"blank-line flag doubles the separator", {para("A", 0, {"x"}), para("B", 1, {"y"})}, "{text}", true, "x\n\ny"},
        // one pass: a value that holds a placeholder is shown as typed
        {"a speaker named {text}", {para("{text}", 0, {"x"})}, "{speakerName}", false, "{text}"},
        {"a word {timestamp}", {para("A", 61, {"{timestamp}"})}, "{text}", false, "{timestamp}"},
        {"each placeholder once, whatever the values hold", {para("{timestamp}", 61, {"{speakerName}", "{text}"})}, kDefault,
         false, "00:01:01 {timestamp}: {speakerName} {text}"},
        {"a placeholder twice is filled twice", {para("A", 0, {"x"})}, "{text}/{text}", false, "x/x"},
        {"no {text} still leaves out empty paragraphs", {para("A", 0, {" ", " "}), para("B", 0, {"y"})},
         "{speakerName}", false, "B"},
        {"text trimmed, punctuation untouched", {para("A", 0, {" x", ",", "y\u3000"})}, "{text}", false, "x , y"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_speaker_paragraphs_for_export(c.ps, c.tmpl, c.blank), c.text) << c.why;
}

TEST(WordViewDocument, WellFormedAndHoldsTheLine) {
    // The last word holds what could break the XML: markup characters that need escaping, and
    // U+0001, which XML 1.0 does not allow even escaped.
    auto ps = paragraphs_from_json_or_words({}, {w(3725.9, 3726, "Good", "Judge"), w(3726, 3727, "morning", "Judge"),
                                                 w(3728, 3729, "<Exhibit> & \x01", "Clerk")});
    auto bytes = desktop::build_docx_bytes_from_text(format_speaker_paragraphs_for_export(ps, kDefault, true));
    ASSERT_TRUE(bytes) << bytes.error();
    TempDir dir;
    const std::string path = dir.path() + "/transcript.docx";
    testing_support::write_file(path, std::string(bytes->begin(), bytes->end()));
    auto xml = testing_support::command_output("unzip -p '" + path + "' word/document.xml");
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("01:02:05 Judge: Good morning"), std::string::npos);
    EXPECT_NE(xml->find("<w:t xml:space=\"preserve\"> </w:t>"), std::string::npos) << "the blank paragraph holds a space";
    // --noout keeps xmllint from printing the document, and as the last command of the pipe its
    // exit status is the pipe's.
    EXPECT_TRUE(testing_support::command_output("unzip -p '" + path + "' word/document.xml | xmllint --noout -"));
}
