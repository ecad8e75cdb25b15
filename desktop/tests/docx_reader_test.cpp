#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/docx_reader.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using side_formats_test::write_file;
using side_formats_test::zip_bytes;
using testing_support::Harness;
using testing_support::TempDir;

namespace {
std::string document_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}

std::string docx_with_body(const std::string& body) {
    return zip_bytes({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml(body)}});
}

// The archive with every member's declared uncompressed size set to `size` (local and central headers).
std::string with_declared_size(std::string zip, std::uint32_t size) {
    auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    for (size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4) put(at + 22);
    for (size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) put(at + 24);
    return zip;
}

std::string reply_text(const Result<json>& r) { return r ? r->get<std::string>() : "error: " + r.error(); }
}  // namespace

TEST(DocxReader, DocumentTexts) {
    struct Case { const char* body; const char* text; };
    const Case cases[] = {
        // paragraphs without properties follow each other directly
        {"<w:p><w:r><w:t>First</w:t></w:r></w:p><w:p><w:r><w:t>Second</w:t></w:r></w:p>", "First\nSecond"},
        // the texts of a paragraph's runs join without separators
        {"<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t xml:space=\"preserve\">lo </w:t></w:r><w:r><w:t>world</w:t></w:r></w:p>",
         "Hello world"},
        // the end of the paragraph properties also ends a line: such paragraphs are a blank line apart
        {"<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>One</w:t></w:r></w:p>"
         "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>",
         "One\n\nTwo"},
        // a break element, with or without attributes, starts a new line inside a paragraph
        {"<w:p><w:r><w:t>Line A</w:t><w:br/><w:t>Line B</w:t><w:br w:type=\"page\"/><w:t>Line C</w:t></w:r></w:p>",
         "Line A\nLine B\nLine C"},
        // an empty paragraph is an empty line; a self-closing one is no line at all
        {"<w:p><w:r><w:t>A</w:t></w:r></w:p><w:p></w:p><w:p/><w:p><w:r><w:t>B</w:t></w:r></w:p>", "A\n\nB"},
        // text that stands only inside a table still counts, one line per cell paragraph
        {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell 1</w:t></w:r></w:p></w:tc>"
         "<w:tc><w:p><w:r><w:t>Cell 2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
         "Cell 1\nCell 2"},
        // the five predefined entities are decoded; other character references stay as written
        {"<w:p><w:r><w:t>Tom &amp; Jerry &lt;b&gt; &quot;q&quot; &apos;a&apos; &#169;</w:t></w:r></w:p>",
         "Tom & Jerry <b> \"q\" 'a' &#169;"},
        // decoding is one pass: a decoded "&" never starts another entity
        {"<w:p><w:r><w:t>&amp;lt;</w:t></w:r></w:p>", "&lt;"},
        // all character data counts, deleted runs included
        {"<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:r><w:t> kept</w:t></w:r></w:p>", "gone kept"},
        // indentation between the elements of a pretty-printed part is trimmed away
        {"\n  <w:p>\n    <w:r><w:t>Indented</w:t></w:r>\n  </w:p>\n  <w:p>\n    <w:r><w:t>  Next  </w:t></w:r>\n  </w:p>\n",
         "Indented\nNext"},
        // upper-case tag names end lines the same way
        {"<W:P><W:R><W:T>Up</W:T></W:R></W:P><w:p><w:r><w:t>Down</w:t></w:r></w:p>", "Up\nDown"},
        // a carriage return inside the text becomes a line break, each line trimmed
        {"<w:p><w:r><w:t>x \r\n y\r z</w:t></w:r></w:p>", "x\ny\nz"},
    };
    TempDir dir;
    Harness h;
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/doc.docx";
        write_file(path, docx_with_body(c.body));
        EXPECT_EQ(reply_text(h.invoke("read_docx_text", {{"filePath", path}})), c.text) << c.body;
    }
}

TEST(DocxReader, Refusals) {
    TempDir dir;
    const std::string missing = dir.path() + "/missing.docx";
    const std::string not_zip = dir.path() + "/plain.docx";
    write_file(not_zip, std::string("just some text, not an archive"));
    const std::string no_document = dir.path() + "/nodoc.docx";
    write_file(no_document, zip_bytes({{"[Content_Types].xml", "<Types/>"}, {"word/styles.xml", "<w:styles/>"}}));
    const std::string bad_utf8 = dir.path() + "/latin1.docx";
    write_file(bad_utf8, zip_bytes({{"word/document.xml", document_xml("<w:p><w:r><w:t>caf\xE9</w:t></w:r></w:p>")}}));
    const std::string no_text = dir.path() + "/empty.docx";
    write_file(no_text, docx_with_body("<w:p><w:pPr/></w:p><w:p>  </w:p><w:sectPr/>"));
    const std::string truncated = dir.path() + "/truncated.docx";
    write_file(truncated, docx_with_body("<w:p><w:r><w:t>text</w:t></w:r></w:p>").substr(0, 60));
    // a member that inflates past the 64 MB limit while it claims to hold 1,000 bytes
    const std::string lying_bomb = dir.path() + "/bomb.docx";
    write_file(lying_bomb, with_declared_size(zip_bytes({{"word/document.xml", std::string(65 * 1024 * 1024, ' ')}}), 1000));

    struct Case { std::string path; const char* error; };
    const Case cases[] = {
        // the file itself cannot be read
        {missing, "error: Failed to open .docx file: No such file or directory (os error 2)"},
        {dir.path(), "error: Failed to open .docx file: Is a directory (os error 21)"},
        // a file that is not a ZIP archive, or only the start of one
        {not_zip, "error: Invalid .docx archive: Not a zip archive"},
        {truncated, "error: Invalid .docx archive: Not a zip archive"},
        // an archive without the main document part
        {no_document, "error: word/document.xml not found in .docx: No such file"},
        // the main part is not UTF-8
        {bad_utf8, "error: Failed to read word/document.xml: stream did not contain valid UTF-8"},
        // inflating stops at the limit whatever the archive declares
        {lying_bomb, "error: Failed to read word/document.xml: the member inflates to more than the 64 MB limit"},
        // a document with no character data at all
        {no_text, "error: No readable text found in .docx (tables/footnotes may not be supported yet)"},
    };
    Harness h;
    for (const auto& c : cases) EXPECT_EQ(reply_text(h.invoke("read_docx_text", {{"filePath", c.path}})), c.error) << c.path;
}
