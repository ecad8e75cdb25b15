#include "desktop/hooks.hpp"

namespace desktop {
void self_register_file_associations() {}
}  // namespace desktop
