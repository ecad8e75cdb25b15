/*
 * Decides what a web view may load by comparing the start of the URI, ignoring ASCII case as
 * schemes and host names do.
 */
#include "platform/shell/navigation.hpp"

#include <string>

#include "platform/text.hpp"

namespace platform::shell {
namespace {
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::ascii_lower(text.substr(0, prefix.size())) == platform::ascii_lower(prefix);
}
}  // namespace

bool is_own_page(std::string_view uri) {
    if (!starts_with_nocase(uri, kOwnOrigin)) return false;
    // The character after the origin has to end the host name, so a longer host that merely begins
    // with "localhost" is refused.
    std::string_view rest = uri.substr(kOwnOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view uri, bool followed_by_user) {
    if (is_own_page(uri)) return NavigationVerdict::Allow;
    const bool web = starts_with_nocase(uri, "http://") || starts_with_nocase(uri, "https://");
    return web && followed_by_user ? NavigationVerdict::OpenInBrowser : NavigationVerdict::Block;
}
}  // namespace platform::shell
