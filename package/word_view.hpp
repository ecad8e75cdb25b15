#pragma once
// The package's Word view: speaker paragraphs (the stored ones, or runs of words with one label)
// rendered through the user's export template into the text the DOCX writer turns into pages.
#include <string>
#include <vector>

#include "package/subtitles.hpp"

namespace tavik_package {
struct ExportParagraph {
    std::string speaker;
    double start = 0;
    double end = 0;
    std::vector<ParsedWord> words;
};

// Stored paragraphs whenever the array holds a value (words within ±0.001 s of their bounds);
// otherwise maximal runs of words with equal labels.
std::vector<ExportParagraph> paragraphs_from_json_or_words(const std::vector<platform::json>& paragraphs,
                                                           const std::vector<ParsedWord>& words);

// One template line per paragraph with text (speaker, then text, then timestamp filled in),
// joined by one line feed, or two with the blank-line flag.
std::string format_speaker_paragraphs_for_export(const std::vector<ExportParagraph>& paragraphs,
                                                 const std::string& line_template, bool blank_line_between);
}  // namespace tavik_package
