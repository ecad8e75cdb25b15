#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform {
using json = nlohmann::json;                // dynamic values: keys sorted
using ordered_json = nlohmann::ordered_json; // typed records in declared field order

// An optional field as JSON: its value, or null when absent. The rvalue form moves the value
// (texts can be megabytes).
template <class Json = ordered_json, class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
template <class Json = ordered_json, class T>
Json or_null(std::optional<T>&& v) {
    return v ? Json(std::move(*v)) : Json(nullptr);
}

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string dump_json(const json& value);
std::string dump_json(const ordered_json& value);
// The pretty form, replacing invalid UTF-8 the same way: two spaces of indentation per level, one
// member or element per line, "[]" and "{}" for empty containers, no line break at the end.
std::string dump_json_pretty(const json& value);
std::string dump_json_pretty(const ordered_json& value);

// Parses one JSON text (white space allowed around it). The error text has the form
// "{what} at line {L} column {C}", e.g. "EOF while parsing a value at line 1 column 0" or
// "trailing characters at line 1 column 4"; every command that checks JSON uses this reader, so
// their messages read alike.
Result<json> parse_json(std::string_view text);

// How a found value is named in a reader's failure text: "string \"x\"", "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe(const json& value);
// "invalid type: {found, described}, expected {expected}".
std::string invalid_type(const json& found, std::string_view expected);
// "invalid length {length}, expected {expected}" and "missing field `{key}`".
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
// The integer a JSON number holds when it is written without fraction or exponent and fits T;
// otherwise "invalid type: ..." or "invalid value: integer `{}`, expected {type_name}". Defined
// for std::int32_t, std::int64_t, std::uint32_t and std::uint64_t.
template <class T>
Result<T> integer_of(const json& v, const char* type_name);

// True when bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// Replaces invalid UTF-8 sequences by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
}  // namespace platform
