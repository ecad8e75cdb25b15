#pragma once
// A minimal word-processing document (".docx") from plain text: one paragraph per line, no
// styles, a US Letter page with one-inch margins. Used by the DOCX save dialog and by the
// package's Word view.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace desktop {
using DocxBytes = std::vector<std::uint8_t>;

// The archive's bytes, its members stamped with the current UTC time; or the error text naming
// the member that could not be written. Callers pass that text on unchanged.
Result<DocxBytes> build_docx_bytes_from_text(std::string_view text);

// The same with the members stamped with `stamp` (for reproducible output).
Result<DocxBytes> build_docx_bytes_from_text(std::string_view text, std::chrono::system_clock::time_point stamp);

// "word/document.xml" for the text.
std::string docx_document_xml(std::string_view text);
}  // namespace desktop
