#include "desktop/pdf_text.hpp"

#include <climits>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "desktop/file_bytes.hpp"
#include "desktop/text_lines.hpp"

namespace desktop {
namespace {
// The extractor reports recoverable damage on stderr; the reply already says what matters.
void quiet_extractor() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::string to_utf8(const poppler::ustring& text) {
    poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

Result<std::string> extract_all_pages(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return fail("the file is too large");
    quiet_extractor();
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc) return fail("the file is not a readable PDF document");
    if (doc->is_locked()) return fail("the document is encrypted");
    std::string text;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) continue;
        // Each page's text ends with a form feed, which the clean-up trims to a blank line.
        text += to_utf8(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
        if (!text.empty() && text.back() != '\n' && text.back() != '\f') text += '\n';
    }
    return text;
}
}  // namespace

Result<std::string> pdf_text_from_bytes(std::string_view bytes) {
    auto raw = extract_all_pages(bytes);
    if (!raw) return fail("Failed to extract text from PDF: " + raw.error());
    std::string text = clean_document_text(*raw);
    if (text.empty()) return fail("No readable text found in PDF (scanned/image PDFs are not supported yet)");
    return text;
}

Result<std::string> read_pdf_text(const std::string& path) {
    auto bytes = read_file_bytes(path, kDocumentFileLimit);
    if (!bytes) return fail("Failed to open PDF file: " + bytes.error());
    return pdf_text_from_bytes(*bytes);
}
}  // namespace desktop
