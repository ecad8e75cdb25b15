#include "platform/shell/navigation.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::shell {
namespace {
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}
}  // namespace

bool is_own_page(std::string_view uri) {
    if (!starts_with_nocase(uri, kOwnOrigin)) return false;
    std::string_view rest = uri.substr(kOwnOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view uri, bool followed_by_user) {
    if (is_own_page(uri)) return NavigationVerdict::Allow;
    const bool web = starts_with_nocase(uri, "http://") || starts_with_nocase(uri, "https://");
    return web && followed_by_user ? NavigationVerdict::OpenInBrowser : NavigationVerdict::Block;
}
}  // namespace platform::shell
