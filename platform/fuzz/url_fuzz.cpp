// Any bytes as an address: parsed alone and against a base, as a local file URL, percent-decoded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto base = platform::parse_web_url("https://api.example.com/v1/predictions?x=1");
    (void)platform::parse_web_url(text);
    (void)platform::parse_web_url(text, base ? &*base : nullptr);
    (void)platform::local_path_of_url(text);
    (void)platform::percent_encode(platform::percent_decode(text));
    return 0;
}
