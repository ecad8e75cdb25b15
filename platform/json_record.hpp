#pragma once
// Typed records read straight from JSON text, on JsonReader. A record is an object of its keys or
// a list of its fields in declared order, and it is read by one set of rules:
//   - keys match exactly; an unknown key is skipped with its value (which must still be JSON);
//   - a known key given twice fails at once with "duplicate field `{}`", before its value;
//   - at the closing brace the required keys are tested in declared order: "missing field `{}`";
//   - in the list form a missing required element fails with "invalid length {n}, expected
//     struct {Name} with {count} elements" and more elements than fields fail with "trailing
//     characters";
//   - any other value fails with "invalid type: {}, expected struct {Name}";
//   - every failure text ends with its place, " at line {L} column {C}".
// Fields that are not required keep the value the record starts with.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json_reader.hpp"

namespace platform {
struct RecordKey {
    std::string_view key;
    bool required;
};

// Walks one record at the reading position and calls read_field with a field's index when its
// value is next; the rules above, without the types.
Status read_record_fields(JsonReader& r, std::string_view record_name, std::span<const RecordKey> keys,
                          const std::function<Status(size_t)>& read_field);

template <class T>
struct JsonField {
    RecordKey key;
    std::function<Status(JsonReader&, T&)> read;
};

// A field stored in a member, read by `read` (one of the readers below or a record's own).
template <class T, class M, class Read>
JsonField<T> field(std::string_view key, M T::*member, Read read, bool required = false) {
    return {{key, required}, [member, read](JsonReader& r, T& out) -> Status {
                out.*member = TRY(read(r));
                return {};
            }};
}
template <class T, class M, class Read>
JsonField<T> required_field(std::string_view key, M T::*member, Read read) {
    return field(key, member, read, true);
}

template <class T>
class JsonRecord {
public:
    JsonRecord(std::string_view name, std::vector<JsonField<T>> fields) : name_(name), fields_(std::move(fields)) {
        for (const auto& f : fields_) keys_.push_back(f.key);
    }

    Result<T> read(JsonReader& r, T start = {}) const {
        TRY_STATUS(read_record_fields(r, name_, keys_, [&](size_t i) { return fields_[i].read(r, start); }));
        return start;
    }

private:
    std::string_view name_;
    std::vector<JsonField<T>> fields_;
    std::vector<RecordKey> keys_;
};

// Readers of single values, each with the expectation its type failure names.
Result<std::string> read_json_string(JsonReader& r);       // "a string"
Result<std::int32_t> read_json_i32(JsonReader& r);         // "i32"
Result<std::int64_t> read_json_i64(JsonReader& r);         // "i64"
Result<std::uint64_t> read_json_u64(JsonReader& r);        // "u64"
Result<double> read_json_f64(JsonReader& r);               // "f64": any number
Result<std::vector<json>> read_json_list(JsonReader& r);   // "a sequence" of any values
Result<std::vector<std::string>> read_json_strings(JsonReader& r);

// The value of `read`, or none for null.
template <class Read>
auto read_json_optional(JsonReader& r, Read read)
    -> Result<std::optional<typename std::invoke_result_t<Read, JsonReader&>::value_type>> {
    if (r.next() == JsonReader::Next::Null) {
        TRY_STATUS(r.skip());
        return std::nullopt;
    }
    return TRY(read(r));
}
template <class Read>
auto optional_of(Read read) {
    return [read](JsonReader& r) { return read_json_optional(r, read); };
}

// A list of values each read by `read`; the first failing element ends it.
template <class Read>
auto read_json_list_of(JsonReader& r, Read read)
    -> Result<std::vector<typename std::invoke_result_t<Read, JsonReader&>::value_type>> {
    if (r.next() != JsonReader::Next::List) return fail(r.wrong_type("a sequence"));
    std::vector<typename std::invoke_result_t<Read, JsonReader&>::value_type> out;
    TRY_STATUS(r.open());
    while (TRY(r.element())) out.push_back(TRY(read(r)));
    TRY_STATUS(r.close());
    return out;
}
template <class Read>
auto list_of(Read read) {
    return [read](JsonReader& r) { return read_json_list_of(r, read); };
}

// A whole text holding one value read by `read`, and nothing after it but white space.
template <class Read>
auto read_json_text(std::string_view text, Read read, size_t max_values = SIZE_MAX)
    -> std::invoke_result_t<Read, JsonReader&> {
    JsonReader r(text, max_values);
    auto value = TRY(read(r));
    TRY_STATUS(r.end());
    return value;
}
}  // namespace platform
