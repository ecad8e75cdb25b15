#include "desktop/hooks.hpp"

namespace desktop {
Status build_and_attach_menu(platform::App&) { return fail("no menu in this build"); }
}  // namespace desktop
