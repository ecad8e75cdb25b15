/*
 * Reads single JSON values into C++ types, checking the JSON type first so that a mismatch becomes
 * a failed Result and not an exception from the library.
 */
#include "commands/decode.hpp"

namespace commands {
Result<std::string> read_string(const json& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}
Result<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
}
Result<std::int32_t> read_i32(const json& v) { return platform::integer_of<std::int32_t>(v, "i32"); }
Result<std::int64_t> read_i64(const json& v) { return platform::integer_of<std::int64_t>(v, "i64"); }
Result<std::uint32_t> read_u32(const json& v) { return platform::integer_of<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(const json& v) { return platform::integer_of<std::uint64_t>(v, "u64"); }
// Whole numbers are accepted too, so 3 reads as 3.0; integers beyond 2^53 may be rounded, as
// 9007199254740993 becomes 9007199254740992.
Result<double> read_f64(const json& v) {
    if (!v.is_number()) return fail(invalid_type(v, "f64"));
    return v.get<double>();
}
Result<std::vector<std::string>> read_string_list(const json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    // The first element that is not a string fails the whole list.
    for (const auto& e : v) out.push_back(TRY(read_string(e)));
    return out;
}
}  // namespace commands
