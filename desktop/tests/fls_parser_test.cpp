#include <gtest/gtest.h>

#include "desktop/fls_parser.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/harness.hpp"

using desktop::fls_parser::extract_xml_tag;
using platform::json;
using side_formats_test::write_file;
using testing_support::Harness;
using testing_support::TempDir;

namespace {
constexpr const char* kHearingLog = R"(<?xml version="1.0" encoding="utf-8"?>
<fls>
  <session>
    <location>Court 3, Downing Centre</location>
    <date>2024-03-05</date>
    <description>
      Magistrate J. Citizen
      Pros Sgt A. Brown
      CO M. Lee

      MON T. Nguyen
    </description>
  </session>
  <notes>
    <note><time>10:02:15</time><speaker>Clerk</speaker><text>Matter: 2024/00123 R v Smith</text></note>
    <note><time>10:05:00</time><speaker>Pros</speaker><text>Seq 1 assault occasioning actual bodily harm</text></note>
    <note><time>10:06:30</time><speaker>Pros</speaker><text> Seq 2 breach of bail </text></note>
    <note><time>10:10:00</time><text>Adjourned to 12 April</text></note>
  </notes>
</fls>
)";

std::string parsed(const std::string& text) {
    return platform::dump_json(desktop::fls_metadata_to_json(desktop::fls_parser::parse_fls_text(text)));
}
}  // namespace

TEST(FlsParser, Records) {
    struct Case { std::string log; const char* json; };
    const Case cases[] = {
        // a full hearing log: roles from the description lines, last matter note, Seq notes, first note's time
        {kHearingLog,
         R"({"case_number":null,"magistrate":"J. Citizen","prosecutor":"Sgt A. Brown","clerk":"M. Lee",)"
         R"("monitor":"T. Nguyen","location":"Court 3, Downing Centre","session_date":"2024-03-05",)"
         R"("matter":"Matter: 2024/00123 R v Smith","charges":["Seq 1 assault occasioning actual bodily harm",)"
         R"("Seq 2 breach of bail"],"recorded_at":"10:02:15"})"},
        // none of the elements: every field null, no charges
        {"<fls><other>x</other></fls>",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,"location":null,)"
         R"("session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // a one-line description with a role word and a name gives that role
        {"<description>Magistrate Jane Roe</description>",
         R"({"case_number":null,"magistrate":"Jane Roe","prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        {"<description>Pros Sgt Blue</description>",
         R"({"case_number":null,"magistrate":null,"prosecutor":"Sgt Blue","clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // a line that fits through its lower-case form is kept whole; CRLF lines; a later line of a role wins;
        // the capitals "CO" inside a word make a clerk line
        {"<description>Magistrate A. First\r\nMagistrate B. Second\r\nDeputy clerk Jones\r\nMr COOPER</description>",
         R"({"case_number":null,"magistrate":"B. Second","prosecutor":null,"clerk":"Mr OPER","monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // the first rule that fits takes the line: "Pros" is tested before "CO"
        {"<description>Pros COnnor</description>",
         R"({"case_number":null,"magistrate":null,"prosecutor":"COnnor","clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // of two locations the first one standing on one line wins; content stays raw (no entity decoding)
        {"<location>\nSplit</location>\n<location> A &amp; B </location>\n<location>Third</location>",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":"A &amp; B","session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // a start tag with attributes still counts for the date, which is kept as written
        {R"(<date format="dmy">05/03/2024</date>)",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":"05/03/2024","matter":null,"charges":[],"recorded_at":null})"},
        // a note start tag with an attribute is not a note
        {R"(<note id="1"><time>09:00</time><text>Seq 1 theft</text></note>)",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":[],"recorded_at":null})"},
        // one note text serves both fields; a note without text counts only for the time of the first note
        {"<note><time>09:00:01</time></note>\n<note><text>new charge in this matter</text></note>",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":"new charge in this matter",)"
         R"("charges":["new charge in this matter"],"recorded_at":"09:00:01"})"},
        // the first note has no time: no recording time, even when later notes have one; tests are case-sensitive
        {"<note><text>SEQ CHARGE MATTER</text></note><note><time>10:00</time><text>Seq 3</text></note>",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":null,"charges":["Seq 3"],"recorded_at":null})"},
        // a note spread over lines is read as the description is, its text too
        {"<note>\n  <time>10:00</time>\n  <text>Seq 9 theft\n    of a bicycle</text>\n</note>\n<note>\n<text>Matter: 7</text>\n</note>",
         R"({"case_number":null,"magistrate":null,"prosecutor":null,"clerk":null,"monitor":null,)"
         R"("location":null,"session_date":null,"matter":"Matter: 7","charges":["Seq 9 theft\n    of a bicycle"],"recorded_at":"10:00"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.log), c.json) << c.log;
}

TEST(FlsParser, ExtractXmlTag) {
    struct Case { const char* text; const char* tag; std::optional<std::string> content; };
    const Case cases[] = {
        // attributes are allowed on the start tag; the content is trimmed
        {R"(<time zone="AEST">  10:00:00 </time>)", "time", "10:00:00"},
        // the first element wins, and its content ends at the first end tag
        {"<t>1</t><t>2</t>", "t", "1"},
        {"<t>a<t>b</t></t>", "t", "a<t>b"},
        // the end tag must be exact
        {"<t>x</t >", "t", std::nullopt},
        // an element spread over lines is not found
        {"<t>x\ny</t>", "t", std::nullopt},
        // a name that makes no valid pattern finds nothing
        {"<a(>x</a(>", "a(", std::nullopt},
        // an empty element gives empty content, not none
        {"<t></t>", "t", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_xml_tag(c.text, c.tag), c.content) << c.text;
}

TEST(FlsParser, Command) {
    TempDir dir;
    const std::string log = dir.path() + "/hearing.fls";
    write_file(log, std::string(kHearingLog));
    const std::string latin1 = dir.path() + "/latin1.fls";
    write_file(latin1, std::string("<location>Caf\xE9</location>"));
    Harness h;

    // the reply keeps the record's key order
    auto reply = h.invoke_ordered("parse_fls_metadata", {{"flsPath", log}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(platform::dump_json(*reply), parsed(kHearingLog));

    struct Case { std::string path; const char* error; };
    const Case cases[] = {
        // an unreadable file is the only error
        {dir.path() + "/missing.fls", "Failed to read FLS file: No such file or directory (os error 2)"},
        {dir.path(), "Failed to read FLS file: Is a directory (os error 21)"},
        // so is one that is not UTF-8 text
        {latin1, "Failed to read FLS file: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto r = h.invoke("parse_fls_metadata", {{"flsPath", c.path}});
        EXPECT_EQ(r ? "ok" : r.error(), c.error) << c.path;
    }
}
