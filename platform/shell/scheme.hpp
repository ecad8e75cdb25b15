#pragma once
#include <span>
#include <string>
#include <webkit2/webkit2.h>

#include "platform/assets/assets.hpp"

namespace platform::shell {
// Serves tavik://localhost/ from the embedded table, straight from memory. The entry document
// carries `entry_policy` as its Content-Security-Policy.
void register_asset_scheme(WebKitWebContext* context, std::span<const assets::Asset> table, std::string entry_policy);
}  // namespace platform::shell
