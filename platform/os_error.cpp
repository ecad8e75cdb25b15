/*
 * Gives errno values and error codes one common message form.
 */
#include "platform/os_error.hpp"

#include <cstring>
#include <fmt/format.h>

namespace platform {
std::string os_error_text(int errnum) {
    char buf[256];
    // The result may point to a static string instead of buf, so only the returned pointer is
    // used.
    const char* text = strerror_r(errnum, buf, sizeof buf);  // GNU variant returns the text
    return fmt::format("{} (os error {})", text, errnum);
}

std::string os_error_text(const std::error_code& ec) {
    // Both categories hold errno numbers here; another category's number would get an unrelated
    // description.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return os_error_text(ec.value());
    return ec.message();
}
}  // namespace platform
