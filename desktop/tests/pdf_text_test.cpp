#include <gtest/gtest.h>
#include <zlib.h>

#include "desktop/pdf_text.hpp"

#include "desktop/tests/pdf_fixture.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using side_formats_test::image_page;
using side_formats_test::PdfPage;
using side_formats_test::pdf_bytes;
using side_formats_test::text_page;
using side_formats_test::write_file;
using testing_support::Harness;
using testing_support::TempDir;

namespace {
std::string reply_text(const Result<json>& r) { return r ? r->get<std::string>() : "error: " + r.error(); }

// A zlib stream of `repeats` copies of `chunk`. The chunk is deflated once, flushed so that its
// blocks stand alone, and repeated: a gigabyte of drawing operators takes a few megabytes and no
// time to make.
std::string deflated_repeats(const std::string& chunk, size_t repeats) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&z, chunk.size()) + 64, '\0'), tail(64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    z.next_out = reinterpret_cast<Bytef*>(tail.data());
    z.avail_out = static_cast<uInt>(tail.size());
    deflate(&z, Z_FINISH);
    tail.resize(tail.size() - z.avail_out);
    deflateEnd(&z);
    const uLong chunk_sum = adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    uLong sum = 1;
    std::string out = "\x78\xda";
    out.reserve(2 + block.size() * repeats + tail.size() + 4);
    for (size_t i = 0; i < repeats; ++i) {
        out += block;
        sum = adler32_combine(sum, chunk_sum, static_cast<z_off_t>(chunk.size()));
    }
    out += tail;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((sum >> shift) & 0xff);
    return out;
}

// One page whose five megabytes of content inflate to 1.2 GB of text operators.
std::string inflating_pdf() {
    std::string operators = "BT /F1 1 Tf 72 720 Td";
    while (operators.size() < (1u << 20)) operators += " (Hearing) Tj 0 -1 Td";
    return pdf_bytes({PdfPage{deflated_repeats(operators + " ET\n", 1200), false, true}});
}

// Many pages of ordinary text, together past a mebibyte.
std::string long_pdf() {
    std::vector<PdfPage> pages;
    const std::string line(1000, 'x');
    for (int p = 0; p < 32; ++p) {
        std::string content = "BT /F1 1 Tf 20 780 Td";
        for (int l = 0; l < 40; ++l) content += fmt::format(" ({}) Tj 0 -2 Td", line);
        pages.push_back({content + " ET", false, false});
    }
    return pdf_bytes(pages);
}
}  // namespace

// A document whose text has no end in sight is given up with a clear text, in bounded time and
// memory, by time or by size, whichever it passes first.
TEST(PdfText, ExtractionIsBoundedInTimeAndOutput) {
    using namespace std::chrono_literals;
    struct Case { const char* what; std::string bytes; desktop::PdfLimits limits; const char* error; };
    const Case cases[] = {
        {"a page that inflates to 1.2 GB of operators", inflating_pdf(), {2000ms, 64u << 20},
         "Failed to extract text from PDF: its text took longer than 2 seconds to read"},
        {"pages of text past the size bound", long_pdf(), {60'000ms, 1u << 20},
         "Failed to extract text from PDF: its text is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        auto text = desktop::pdf_text_from_bytes(c.bytes, c.limits);
        ASSERT_FALSE(text) << c.what;
        EXPECT_EQ(text.error(), c.error) << c.what;
    }
    // Within the bounds the same document reads whole.
    auto whole = desktop::pdf_text_from_bytes(long_pdf(), {60'000ms, 8u << 20});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_GT(whole->size(), 1u << 20);
    EXPECT_TRUE(whole->starts_with(std::string(1000, 'x') + "\n"));
}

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
