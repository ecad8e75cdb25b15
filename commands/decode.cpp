#include "commands/decode.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace commands {
namespace {
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", d);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string integer_text(const json& v) {
    return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
}

template <class T>
Result<T> read_integer(const json& v, const char* type_name) {
    if (!v.is_number_integer()) return fail(invalid_type(v, type_name));
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail(fmt::format("invalid value: integer `{}`, expected {}", u, type_name));
        return static_cast<T>(u);
    }
    auto s = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
        if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max())
            return fail(fmt::format("invalid value: integer `{}`, expected {}", s, type_name));
    } else {
        if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            return fail(fmt::format("invalid value: integer `{}`, expected {}", s, type_name));
    }
    return static_cast<T>(s);
}
}  // namespace

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", integer_text(v));
        case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
        case json::value_t::string: return fmt::format("string {}", platform::dump_json(v));
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}
std::string invalid_length(size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

Result<std::string> read_string(const json& v) {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
}
Result<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
    return v.get<bool>();
}
Result<std::int32_t> read_i32(const json& v) { return read_integer<std::int32_t>(v, "i32"); }
Result<std::int64_t> read_i64(const json& v) { return read_integer<std::int64_t>(v, "i64"); }
Result<std::uint32_t> read_u32(const json& v) { return read_integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(const json& v) { return read_integer<std::uint64_t>(v, "u64"); }
Result<double> read_f64(const json& v) {
    if (!v.is_number()) return fail(invalid_type(v, "f64"));
    return v.get<double>();
}
Result<std::vector<std::string>> read_string_list(const json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(TRY(read_string(e)));
    return out;
}
}  // namespace commands
