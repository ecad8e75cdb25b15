#pragma once
// The page side of the command bridge: a user script that defines window.__tavikBridge in our own
// pages, the script message handler "tavik" that answers with an envelope, and event delivery.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <webkit2/webkit2.h>

#include "platform/shell/shell.hpp"

namespace platform::shell {
// Installs the bridge into a web view with its own user content manager; `handler` must outlive it.
// The view's commands reach the handler with `window`, the label of the window that holds it.
void install_bridge(WebKitWebView* view, const CommandHandler* handler, std::string window);

// Asks the page to finish what it must before its window closes (its pending saves) and calls `done`
// on the main thread once that has settled or failed; at once for a page that is not ours. The
// caller bounds the wait.
void await_before_close(WebKitWebView* view, std::function<void()> done);

// Hands an event to the page's listeners; pages that are not ours never see it.
void deliver_event(WebKitWebView* view, const std::string& event, const nlohmann::json& payload);

// The reply envelope text: {"ok":true,"value":…} or {"ok":false,"error":"…"}; the value's members
// keep their order.
std::string reply_envelope(const Result<nlohmann::ordered_json>& result);
}  // namespace platform::shell
