// Any bytes as a DOCX. Random bytes rarely survive the archive's checksums, so the first byte
// chooses: odd reads the rest as the archive itself, even packs the rest as "word/document.xml"
// of a well-formed archive so that the text extraction sees arbitrary markup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/docx_reader.hpp"
#include "desktop/tests/zip_fixture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)desktop::docx_text_from_bytes(rest);
    } else {
        (void)desktop::extract_text_from_docx_xml(rest);
        (void)desktop::docx_text_from_bytes(side_formats_test::zip_bytes({{"word/document.xml", std::string(rest)}}));
    }
    return 0;
}
