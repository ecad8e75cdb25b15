#pragma once
// Strict readers of JSON argument values. Integers are never taken from numbers written with a
// fraction or an exponent (12.0 and 12.5 are refused where an integer is declared), which the JSON
// library's own conversions would accept silently. Failure texts follow one form everywhere:
//   invalid type: string "x", expected a boolean
//   invalid value: integer `4294967296`, expected u32
//   missing field `files`
//   invalid length 3, expected struct SaveSavedRecipeInput with 4 elements
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace commands {
using platform::json;

using platform::invalid_length;
using platform::invalid_type;
using platform::missing_field;

Result<std::string> read_string(const json& v);
Result<bool> read_bool(const json& v);
Result<std::int32_t> read_i32(const json& v);
Result<std::int64_t> read_i64(const json& v);
Result<std::uint32_t> read_u32(const json& v);
Result<std::uint64_t> read_u64(const json& v);
Result<double> read_f64(const json& v);
Result<std::vector<std::string>> read_string_list(const json& v);
}  // namespace commands
