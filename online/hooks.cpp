#include "online/hooks.hpp"

namespace online {
void spawn_desktop_update_check(platform::App&) {}
}  // namespace online
