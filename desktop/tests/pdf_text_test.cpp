#include <gtest/gtest.h>

#include "desktop/tests/pdf_fixture.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using side_formats_test::image_page;
using side_formats_test::pdf_bytes;
using side_formats_test::text_page;
using side_formats_test::write_file;
using testing_support::Harness;
using testing_support::TempDir;

namespace {
std::string reply_text(const Result<json>& r) { return r ? r->get<std::string>() : "error: " + r.error(); }
}  // namespace

TEST(PdfText, TextsAndRefusals) {
    struct Case { const char* what; std::string bytes; const char* reply; };
    const std::string text_pdf = pdf_bytes({text_page({"Hearing of 3 March", "Line two"})});
    const Case cases[] = {
        // a text page gives its lines in reading order
        {"one page", text_pdf, "Hearing of 3 March\nLine two"},
        // the pages follow each other in one text, a blank line apart
        {"two pages", pdf_bytes({text_page({"Page one"}), text_page({"Page two"})}), "Page one\n\nPage two"},
        // spaces drawn at the start and end of a line are trimmed
        {"padded", pdf_bytes({text_page({"   padded line   ", "next"})}), "padded line\nnext"},
        // text next to an image is still read
        {"mixed", pdf_bytes({image_page(), text_page({"After the scan"})}), "After the scan"},
        // pages of images alone have no text: refused as a scan
        {"image only", pdf_bytes({image_page(), image_page()}),
         "error: No readable text found in PDF (scanned/image PDFs are not supported yet)"},
        // a page whose text is only spaces counts as no text
        {"blank text", pdf_bytes({text_page({"    "})}),
         "error: No readable text found in PDF (scanned/image PDFs are not supported yet)"},
        // bytes that are not a PDF, or a PDF cut off early
        {"not a pdf", "hello, not a pdf at all", "error: Failed to extract text from PDF: the file is not a readable PDF document"},
        {"cut off", text_pdf.substr(0, 9), "error: Failed to extract text from PDF: the file is not a readable PDF document"},
    };
    TempDir dir;
    Harness h;
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/doc.pdf";
        write_file(path, c.bytes);
        EXPECT_EQ(reply_text(h.invoke("read_pdf_text", {{"filePath", path}})), c.reply) << c.what;
    }
    EXPECT_EQ(reply_text(h.invoke("read_pdf_text", {{"filePath", dir.path() + "/missing.pdf"}})),
              "error: Failed to open PDF file: No such file or directory (os error 2)");
}
