#pragma once
// Minimal PDF files written by hand: a page per content stream, with a standard font for text
// pages or a small grey image for scanned-looking pages.
#include <fmt/format.h>
#include <string>
#include <vector>

namespace side_formats_test {
struct PdfPage {
    std::string content;  // the page's content stream
    bool image = false;   // resources: image /Im1 instead of font /F1
    bool deflated = false;  // the content is a zlib stream, read through /FlateDecode
};

inline std::string pdf_bytes(const std::vector<PdfPage>& pages) {
    std::vector<std::string> objects;  // object n is objects[n - 1]
    const size_t first_page = 3;
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", first_page + 3 * i);
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        size_t page = first_page + 3 * i, contents = page + 1, resource = page + 2;
        std::string resources = pages[i].image ? fmt::format("<< /XObject << /Im1 {} 0 R >> >>", resource)
                                               : fmt::format("<< /Font << /F1 {} 0 R >> >>", resource);
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources {} /Contents {} 0 R >>",
                                      resources, contents));
        objects.push_back(fmt::format("<< /Length {}{} >>\nstream\n{}\nendstream", pages[i].content.size(),
                                      pages[i].deflated ? " /Filter /FlateDecode" : "", pages[i].content));
        objects.push_back(pages[i].image
                              ? std::string("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                            "/BitsPerComponent 8 /Length 4 >>\nstream\n\x10\xF0\xF0\x10\nendstream")
                              : std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t n = 1; n <= objects.size(); ++n) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", n, objects[n - 1]);
    }
    size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (size_t off : offsets) pdf += fmt::format("{:010} 00000 n \n", off);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

// A text page: one line per entry, 20 points apart from the top.
inline PdfPage text_page(const std::vector<std::string>& lines) {
    std::string content = "BT /F1 12 Tf 72 720 Td";
    for (size_t i = 0; i < lines.size(); ++i) content += fmt::format("{} ({}) Tj", i ? " 0 -20 Td" : "", lines[i]);
    return {content + " ET", false};
}

inline PdfPage image_page() { return {"q 200 0 0 200 72 500 cm /Im1 Do Q", true}; }
}  // namespace side_formats_test
