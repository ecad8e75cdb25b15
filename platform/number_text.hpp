#pragma once
// Numbers as the system writes and reads them in messages, log lines and program arguments.
#include <optional>
#include <string>
#include <string_view>

namespace platform {
// The whole text as a decimal number: an optional sign, digits with an optional fraction and
// exponent, or inf / infinity / nan in any letter case. No surrounding white space.
std::optional<double> parse_decimal(std::string_view text);

// The shortest decimal that reads back as the same double, without exponent and without a
// trailing ".0": 11.0 gives "11", 10.1 - 0.3 gives "9.799999999999999".
std::string shortest_decimal(double value);
}  // namespace platform
