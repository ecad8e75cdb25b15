#pragma once
// The page side of the command bridge: a user script that defines window.__tavikBridge in our own
// pages, the script message handler "tavik" that answers with an envelope, and event delivery.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <webkit2/webkit2.h>

#include "platform/shell/shell.hpp"

namespace platform::shell {
// Installs the bridge into a web view with its own user content manager; `handler` must outlive it.
// The view's commands reach the handler with `window`, the label of the window that holds it.
void install_bridge(WebKitWebView* view, const CommandHandler* handler, std::string window);

// Hands an event to the page's listeners; pages that are not ours never see it.
void deliver_event(WebKitWebView* view, const std::string& event, const nlohmann::json& payload);

// The reply envelope text: {"ok":true,"value":…} or {"ok":false,"error":"…"}; the value's members
// keep their order.
std::string reply_envelope(const Result<nlohmann::ordered_json>& result);
}  // namespace platform::shell
