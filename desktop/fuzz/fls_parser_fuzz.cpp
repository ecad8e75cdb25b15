// Any bytes as an FLS log: the parse must never fail, and its record must always serialise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/fls_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = desktop::fls_parser::parse_fls_text(text);
    (void)platform::dump_json(desktop::fls_metadata_to_json(record));
    return 0;
}
