#include <gtest/gtest.h>

#include "desktop/text_lines.hpp"

TEST(TextLines, CleanDocumentText) {
    struct Case { const char* raw; const char* clean; };
    const Case cases[] = {
        // carriage return and line feed pairs, and lone carriage returns, become single line feeds
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        // each line is trimmed at both ends
        {"   leading and trailing   \n\tx\t", "leading and trailing\nx"},
        // blank lines inside stay as they are, a run of them kept as a run
        {"a\n\n\n  \nb", "a\n\n\n\nb"},
        // blank lines at either end go with the trimming of the whole
        {"\n\n  a\n \n", "a"},
        // Unicode white space (no-break space, ideographic space, form feed) is trimmed as well
        {"\xC2\xA0word\xE3\x80\x80\f", "word"},
        // white space inside a line is kept
        {"two  spaces", "two  spaces"},
        // nothing readable is left
        {" \r\n\t\n", ""},
        // an ill-formed byte is content, not white space
        {" \xFF ", "\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop::clean_document_text(c.raw), c.clean) << c.raw;
}
