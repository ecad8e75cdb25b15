/*
 * Hands an address to the desktop's default handler only once it parses as a URL with an http or
 * https scheme.
 */
#include "online/web_page.hpp"

#include "platform/opener.hpp"
#include "platform/url.hpp"

namespace online {
Status open_web_page(const std::string& url) {
    auto parsed = platform::parse_web_url(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
        return fail("only http and https addresses are opened");
    return platform::open_with_default_handler(url);
}
}  // namespace online
