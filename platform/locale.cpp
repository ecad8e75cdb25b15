/*
 * Adopts the environment's locale, then restores plain number formatting.
 */
#include "platform/locale.hpp"

#include <clocale>

namespace platform {
void use_desktop_locale() {
    std::setlocale(LC_ALL, "");
    // Must come second, because LC_ALL sets LC_NUMERIC too.
    std::setlocale(LC_NUMERIC, "C");
}
}  // namespace platform
