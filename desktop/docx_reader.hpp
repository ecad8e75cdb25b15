#pragma once
// Plain text of a word-processing document (".docx"): only "word/document.xml" is read, and every
// character outside its tags counts as text.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace desktop {
// One pass over the member's characters: paragraph ends and line breaks become line feeds, the
// five predefined entities are decoded, everything else outside tags is text.
std::string extract_text_from_docx_xml(std::string_view xml);

// The cleaned text of a DOCX held in memory, or the reader's error text.
Result<std::string> docx_text_from_bytes(std::string_view bytes);

// The cleaned text of a DOCX file, or the reader's error text.
Result<std::string> read_docx_text(const std::string& path);
}  // namespace desktop
