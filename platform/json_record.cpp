/*
 * Walks a JSON object or list in step with a table of keys and leaves each field's value to a
 * callback that gets only its index, so the walk needs no knowledge of the record's type. The
 * first byte of the value picks the object or the list walk. Both move one shared JsonReader, so
 * every step must consume exactly its own part of the text before the next. The single-value
 * readers look at the kind first and take the value only when it fits.
 */
#include "platform/json_record.hpp"

#include <fmt/format.h>

namespace platform {
namespace {
using Next = JsonReader::Next;

std::string struct_name(std::string_view record_name) { return fmt::format("struct {}", record_name); }

Status read_object_form(JsonReader& r, std::span<const RecordKey> keys,
                        const std::function<Status(size_t)>& read_field) {
    std::vector<bool> seen(keys.size(), false);
    TRY_STATUS(r.open());
    while (auto key = TRY(r.key())) {
        size_t i = 0;
        while (i < keys.size() && keys[i].key != *key) ++i;
        // Tested before colon(), so the fault's place is just past the repeated key. An unknown
        // key has i == keys.size() and may repeat freely.
        if (i < keys.size() && seen[i]) return fail(r.fault(fmt::format("duplicate field `{}`", *key)));
        TRY_STATUS(r.colon());
        // No entry matched. The value must still be consumed, or the next key() would start in the
        // middle of this member.
        if (i == keys.size()) {
            TRY_STATUS(r.skip());
            continue;
        }
        seen[i] = true;
        TRY_STATUS(read_field(i));
    }
    // Runs with the closing brace still unread, and stops at the first gap: if the first and third
    // keys are both required and absent, only the first is named.
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].required && !seen[i]) return fail(r.fault(missing_field(keys[i].key)));
    return r.close();
}

Status read_list_form(JsonReader& r, std::string_view record_name, std::span<const RecordKey> keys,
                      const std::function<Status(size_t)>& read_field) {
    TRY_STATUS(r.open());
    for (size_t i = 0; i < keys.size(); ++i) {
        // The list ended after i elements, which is fine if no field from i on is required. With
        // three fields, `[1]` stops at i = 1: a required second or third field gives length 1
        // against 3 elements, otherwise both keep their starting values.
        if (!TRY(r.element())) {
            for (size_t k = i; k < keys.size(); ++k)
                if (keys[k].required)
                    return fail(r.fault(invalid_length(
                        i, fmt::format("{} with {} elements", struct_name(record_name), keys.size()))));
            return r.close();
        }
        TRY_STATUS(read_field(i));
    }
    // Each field has had its element, so only the closing bracket may follow.
    return r.end_of_list();
}
}  // namespace

Status read_record_fields(JsonReader& r, std::string_view record_name, std::span<const RecordKey> keys,
                          const std::function<Status(size_t)>& read_field) {
    switch (r.next()) {
        case Next::Map: return read_object_form(r, keys, read_field);
        case Next::List: return read_list_form(r, record_name, keys, read_field);
        default: return fail(r.wrong_type(struct_name(record_name)));
    }
}

Result<std::string> read_json_string(JsonReader& r) {
    if (r.next() != Next::String) return fail(r.wrong_type("a string"));
    return TRY(r.value()).get<std::string>();
}

namespace {
template <class T>
Result<T> read_integer(JsonReader& r, const char* type_name) {
    if (r.next() != Next::Number) return fail(r.wrong_type(type_name));
    auto number = TRY(r.value());
    // The number is already read here, so a value that integer_of refuses is reported just past
    // its last digit.
    auto value = integer_of<T>(number, type_name);
    if (!value) return fail(r.fault(value.error()));
    return *value;
}
}  // namespace

Result<std::int32_t> read_json_i32(JsonReader& r) { return read_integer<std::int32_t>(r, "i32"); }
Result<std::int64_t> read_json_i64(JsonReader& r) { return read_integer<std::int64_t>(r, "i64"); }
Result<std::uint64_t> read_json_u64(JsonReader& r) { return read_integer<std::uint64_t>(r, "u64"); }

// Integers pass too, since only the kind is tested: 3 gives 3.0.
Result<double> read_json_f64(JsonReader& r) {
    if (r.next() != Next::Number) return fail(r.wrong_type("f64"));
    return TRY(r.value()).get<double>();
}

Result<std::vector<json>> read_json_list(JsonReader& r) {
    return read_json_list_of(r, [](JsonReader& reader) { return reader.value(); });
}

Result<std::vector<std::string>> read_json_strings(JsonReader& r) { return read_json_list_of(r, read_json_string); }
}  // namespace platform
