#pragma once
#include <string>
#include <system_error>

namespace platform {
// "No such file or directory (os error 2)": the C library's description, then the number.
std::string os_error_text(int errnum);
// Same form for a std::error_code of the system category; other categories give their message.
std::string os_error_text(const std::error_code& ec);
}  // namespace platform
