/*
 * Two of these hooks do nothing; building the menu reports failure.
 */
#include "desktop/hooks.hpp"

namespace desktop {
void start_local_file_server(platform::App&) {}
Status build_and_attach_menu(platform::App&) { return fail("no menu in this build"); }
void self_register_file_associations() {}
}  // namespace desktop
