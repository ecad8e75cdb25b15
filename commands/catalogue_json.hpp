#pragma once
// The catalogue as JSON, for tools that check the interface's wrappers against it:
//   [{"name": "...", "mode": "inline"|"task"|"blocking",
//     "args": [{"key": "...", "type": "OptStr", "detail": "UserSettings"}]}]
// in catalogue order, arguments in decoding order; "detail" only when the argument has one.
#include <string_view>

#include "commands/catalogue.hpp"
#include "platform/json.hpp"

namespace commands {
// The enumerator's own name: "Str", "OptStrList", "Record", "State", "App" ...
std::string_view arg_type_name(ArgType type);
std::string_view mode_name(Mode mode);

platform::ordered_json catalogue_json();
}  // namespace commands
