#include "desktop/hooks.hpp"

namespace desktop {
void start_local_file_server(platform::App&) {}
}  // namespace desktop
