#pragma once
// Plain text of a PDF file: the text of all pages, cleaned line by line.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace desktop {
// The cleaned text of a PDF held in memory, or the reader's error text.
Result<std::string> pdf_text_from_bytes(std::string_view bytes);

// The cleaned text of a PDF file, or the reader's error text. A PDF of images alone has no text
// and is refused as a scan.
Result<std::string> read_pdf_text(const std::string& path);
}  // namespace desktop
