// Any bytes as a JSON text: the reader answers a value or an error, and a value writes again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = platform::parse_json(text)) (void)platform::dump_json(*value);
    return 0;
}
