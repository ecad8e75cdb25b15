#pragma once
// The format's own description, written unchanged as "TAVIK-FORMAT.md" into every package.
#include <string_view>

namespace tavik_package {
extern const std::string_view kFormatDescription;
}  // namespace tavik_package
