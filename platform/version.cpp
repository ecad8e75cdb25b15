/*
 * Returns the TAVIK_VERSION macro as a view, without copying it.
 */
#include "platform/version.hpp"

namespace platform {
std::string_view app_version() { return TAVIK_VERSION; }
}  // namespace platform
