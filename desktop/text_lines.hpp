#pragma once
// Line and white-space handling shared by the document readers and the DOCX writer.
#include <string>
#include <string_view>

namespace desktop {
// Every "\r\n", then every remaining "\r", becomes "\n".
std::string normalize_line_breaks(std::string_view text);

// ASCII letters lower-cased; every other byte as it is.
std::string lower_ascii(std::string_view text);

// The plain text a reader answers: line breaks normalised, each line trimmed (blank lines kept),
// the whole trimmed. Empty when nothing readable is left.
std::string clean_document_text(std::string_view text);
}  // namespace desktop
