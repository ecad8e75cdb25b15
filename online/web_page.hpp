#pragma once
#include <string>

#include "platform/result.hpp"

namespace online {
// Opens an http or https address in the desktop's browser and waits for the hand-over. Any other
// text (another scheme, not an address at all) is refused without running anything: the addresses
// opened here come from the service and from the interface.
Status open_web_page(const std::string& url);
}  // namespace online
