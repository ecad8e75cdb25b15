#pragma once
// Plain text of a PDF file: the text of all pages, cleaned line by line.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/file_bytes.hpp"
#include "platform/result.hpp"

namespace desktop {
// What one extraction may take. A small file can inflate to gigabytes of drawing operators; the
// extractor runs in a child process that is stopped once it passes either bound.
struct PdfLimits {
    std::chrono::milliseconds time{30'000};
    std::uint64_t text_bytes = kTextFileLimit;  // no more than a text file may hold
};

// The cleaned text of a PDF held in memory, or the reader's error text.
Result<std::string> pdf_text_from_bytes(std::string_view bytes, const PdfLimits& limits = {});

// The cleaned text of a PDF file, or the reader's error text. A PDF of images alone has no text
// and is refused as a scan.
Result<std::string> read_pdf_text(const std::string& path, const PdfLimits& limits = {});
}  // namespace desktop
