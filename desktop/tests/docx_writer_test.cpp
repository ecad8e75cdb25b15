#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "desktop/docx_reader.hpp"
#include "desktop/docx_writer.hpp"
#include "desktop/pdf_text.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/test_env.hpp"

using side_formats_test::unzip_members;
using side_formats_test::write_file;
using testing_support::TempDir;
using namespace std::chrono;

namespace {
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
    "  <Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "</Types>";
constexpr const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "  <Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>\n"
    "</Relationships>";
constexpr const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";

std::string paragraph(const std::string& escaped) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r></w:p>";
}

// The paragraphs of a document part: what stands between the body's start line and the section.
std::string body_of(const std::string& xml) {
    const std::string start = "\n  <w:body>\n    ", end = "\n    <w:sectPr>";
    size_t a = xml.find(start), b = xml.find(end);
    return a == std::string::npos || b == std::string::npos ? "(no body)" : xml.substr(a + start.size(), b - a - start.size());
}

const system_clock::time_point kStamp = sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{8};

std::string run_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "(cannot run)";
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    pclose(p);
    return out;
}
}  // namespace

TEST(DocxWriter, Paragraphs) {
    struct Case { const char* text; std::string body; };
    const Case cases[] = {
        // two lines with an empty line between give three paragraphs, the middle one a single space
        {"first\n\nthird", paragraph("first") + paragraph(" ") + paragraph("third")},
        // a final line feed gives a last paragraph holding a single space
        {"only\n", paragraph("only") + paragraph(" ")},
        // an empty text is one paragraph holding a single space
        {"", paragraph(" ")},
        // "&", "<" and ">" are escaped; quotes and apostrophes stay
        {"<b>Tom & \"Jerry\"</b> it's", paragraph("&lt;b&gt;Tom &amp; \"Jerry\"&lt;/b&gt; it's")},
        // an entity already in the text is escaped once more, never taken as markup
        {"&amp;", paragraph("&amp;amp;")},
        // spaces at either end of a line are kept
        {"   indented  ", paragraph("   indented  ")},
        // CR LF pairs and lone CRs both end a line, once each
        {"a\r\nb\rc\n\rd", paragraph("a") + paragraph("b") + paragraph("c") + paragraph(" ") + paragraph("d")},
        // characters XML 1.0 does not allow are dropped (NUL, other controls, U+FFFE, U+FFFF); tab stays
        {"x\x01y\x0B\x0C\x1F\tz\xEF\xBF\xBE\xEF\xBF\xBF!", paragraph("xy\tz!")},
        // a line of nothing but disallowed characters becomes the one-space paragraph
        {std::string("a\n\x02\x03\nb").c_str(), paragraph("a") + paragraph(" ") + paragraph("b")},
        // other characters, also beyond the Basic Multilingual Plane, pass unchanged (U+00E9, U+FFFD, U+1F600, DEL)
        {"caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80 \x7F", paragraph("caf\xC3\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80 \x7F")},
    };
    for (const auto& c : cases) EXPECT_EQ(body_of(desktop::docx_document_xml(c.text)), c.body) << c.text;

    // A NUL inside a line must be dropped too, which a C string literal above cannot carry.
    EXPECT_EQ(body_of(desktop::docx_document_xml(std::string("n\0ul", 4))), paragraph("nul"));
}

TEST(DocxWriter, DocumentPartWhole) {
    EXPECT_EQ(desktop::docx_document_xml("Hello\n"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
              "  <w:body>\n"
              "    <w:p><w:r><w:t xml:space=\"preserve\">Hello</w:t></w:r></w:p>"
              "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>\n"
              "    <w:sectPr>\n"
              "      <w:pgSz w:w=\"12240\" w:h=\"15840\"/>\n"
              "      <w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" "
              "w:footer=\"708\" w:gutter=\"0\"/>\n"
              "      <w:cols w:space=\"708\"/>\n"
              "      <w:docGrid w:linePitch=\"360\"/>\n"
              "    </w:sectPr>\n"
              "  </w:body>\n"
              "</w:document>");
}

TEST(DocxWriter, ArchiveMembers) {
    const std::string text = "Line one\n\tTabbed <tag> & \x01 control\n";
    auto bytes = desktop::build_docx_bytes_from_text(text, kStamp);
    ASSERT_TRUE(bytes) << bytes.error();
    auto members = unzip_members(*bytes);
    ASSERT_EQ(members.size(), 4u);
    // the four members in their fixed order, the fixed ones byte for byte
    EXPECT_EQ(members[0].first, "[Content_Types].xml");
    EXPECT_EQ(members[0].second, kContentTypes);
    EXPECT_EQ(members[1].first, "_rels/.rels");
    EXPECT_EQ(members[1].second, kPackageRels);
    EXPECT_EQ(members[2].first, "word/_rels/document.xml.rels");
    EXPECT_EQ(members[2].second, kDocumentRels);
    EXPECT_EQ(members[3].first, "word/document.xml");
    EXPECT_EQ(members[3].second, desktop::docx_document_xml(text));

    // every member parses as XML, and the control character is gone from its run
    for (const auto& [name, content] : members) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer(content.data(), content.size())) << name;
    }
    pugi::xml_document doc;
    doc.load_buffer(members[3].second.data(), members[3].second.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    std::vector<std::string> runs;
    for (auto t : doc.select_nodes("//w:t")) runs.push_back(t.node().text().get());
    EXPECT_EQ(runs, (std::vector<std::string>{"Line one", "\tTabbed <tag> &  control", " "}));
}

TEST(DocxWriter, ZipListingShowsSizesModeAndUtcTime) {
    // A zone ten hours east of UTC: a local-time stamp would show 15:06.
    const char* old_tz = std::getenv("TZ");
    setenv("TZ", "AEST-10", 1);
    tzset();
    auto bytes = desktop::build_docx_bytes_from_text("Hello", kStamp);
    old_tz ? setenv("TZ", old_tz, 1) : unsetenv("TZ");
    tzset();
    ASSERT_TRUE(bytes) << bytes.error();

    TempDir dir;
    const std::string path = dir.path() + "/listing.docx";
    write_file(path, *bytes);
    std::istringstream listing(run_output("unzip -Z '" + path + "'"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(listing, line);)
        if (line.starts_with("-")) rows.push_back(line);
    const std::string size = std::to_string(desktop::docx_document_xml("Hello").size());
    const std::vector<std::string> expected = {
        "-rw-r--r--  6.3 unx      440 b- defX 26-Mar-04 05:06 [Content_Types].xml",
        "-rw-r--r--  6.3 unx      302 b- defX 26-Mar-04 05:06 _rels/.rels",
        "-rw-r--r--  6.3 unx      141 b- defX 26-Mar-04 05:06 word/_rels/document.xml.rels",
        "-rw-r--r--  6.3 unx " + std::string(8 - size.size(), ' ') + size + " b- defX 26-Mar-04 05:06 word/document.xml",
    };
    EXPECT_EQ(rows, expected);
}

TEST(DocxWriter, ReaderReadsWhatWriterWrote) {
    struct Case { const char* text; const char* read_back; };
    const Case cases[] = {
        // lines come back as lines, the blank one as an empty line
        {"Speaker 1: Good morning.\n\nSpeaker 2: Morning.", "Speaker 1: Good morning.\n\nSpeaker 2: Morning."},
        // escaped characters come back as written
        {"R v <Name> & \"Other\"", "R v <Name> & \"Other\""},
    };
    for (const auto& c : cases) {
        auto bytes = desktop::build_docx_bytes_from_text(c.text);
        ASSERT_TRUE(bytes) << bytes.error();
        auto text = desktop::docx_text_from_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        EXPECT_EQ(text.value_or("error: " + text.error()), c.read_back);
    }
}

// LibreOffice is slow to start, so one test holds both conversions: a written document opens in a
// word processor, a PDF made by one reads back as text, and so does the document re-saved by it.
TEST(DocxWriter, OpensInWordProcessor) {
    TempDir dir;
    const std::string docx = dir.path() + "/hearing.docx";
    auto bytes = desktop::build_docx_bytes_from_text("Court opened at 10:02.\n\nMr Smith: Good \x01morning.\r\n  <Exhibit A> & B");
    ASSERT_TRUE(bytes) << bytes.error();
    write_file(docx, *bytes);

    auto convert = [&](const std::string& format, const std::string& out_dir) {
        const std::string command = "cd '" + dir.path() + "' && HOME='" + dir.path() +
                                    "' timeout 180 libreoffice --headless -env:UserInstallation=file://" + dir.path() +
                                    "/profile --convert-to '" + format + "' --outdir '" + out_dir +
                                    "' hearing.docx >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(convert("pdf", dir.path()), 0);
    const std::string pdf = dir.path() + "/hearing.pdf";
    const std::string shown = run_output("pdftotext '" + pdf + "' -");
    EXPECT_NE(shown.find("Court opened at 10:02."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Mr Smith: Good morning."), std::string::npos) << shown;
    EXPECT_NE(shown.find("<Exhibit A> & B"), std::string::npos) << shown;

    auto text = desktop::read_pdf_text(pdf);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Court opened at 10:02.\nMr Smith: Good morning.\n<Exhibit A> & B");

    // Re-saved, every paragraph carries properties, whose end also ends a line: the lines come back
    // a blank line apart, and the empty paragraph adds two more.
    ASSERT_EQ(convert("docx:MS Word 2007 XML", dir.path() + "/resaved"), 0);
    auto resaved = desktop::read_docx_text(dir.path() + "/resaved/hearing.docx");
    ASSERT_TRUE(resaved) << resaved.error();
    EXPECT_EQ(*resaved, "Court opened at 10:02.\n\n\n\nMr Smith: Good morning.\n\n<Exhibit A> & B");
}
