#pragma once
// Where a web view may go. Pages of the application live under tavik://localhost/; nothing else is
// ever loaded into a web view, so no other origin can reach the bridge.
#include <string_view>

namespace platform::shell {
inline constexpr std::string_view kOwnOrigin = "tavik://localhost";

// True for a URI of the application's own pages.
bool is_own_page(std::string_view uri);

enum class NavigationVerdict {
    Allow,          // one of our pages
    OpenInBrowser,  // an http(s) link the user followed: the desktop browser shows it
    Block,
};

// `followed_by_user`: a link click or a new window opened by a user gesture (not a script's or an
// automation's own navigation).
NavigationVerdict judge_navigation(std::string_view uri, bool followed_by_user);
}  // namespace platform::shell
