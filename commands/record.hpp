#pragma once
// The record-valued command arguments. One generic reader (object or positional array form)
// checks a value against a record's shape and gives it back normalised: every field present,
// absent ones filled by their presence rule. Each record's owner describes it once, as a
// RecordTable of (key, member, presence) rows; the table derives the shape, the typed view of a
// normalised value and the reply form, so the three cannot disagree.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/decode.hpp"

namespace commands {
enum class FieldKind { Text, OptText, Flag, I32, I64, OptI64, Real, OptReal, TextList, Json, OptJson, Record };
enum class Presence { Required, NoValue, DefaultFalse, RecordDefault };

struct RecordShape;

struct FieldDef {
    const char* key;
    FieldKind kind;
    Presence presence;
    const RecordShape* record = nullptr;  // for FieldKind::Record
};

struct RecordShape {
    const char* name;          // "AudioProcessingRequest"
    std::vector<FieldDef> fields;
    size_t min_positional;     // fewest elements the positional form accepts
    bool fills_positional;     // missing trailing elements take their presence-rule values
    platform::json defaults;   // RecordDefault values: the reply form of a default-built record
};

// Decodes one record: an object keyed by field names or an array in declaration order.
// Answers the normalised object (keys in declaration order are irrelevant: it is a sorted json).
Result<json> decode_record(const json& value, const RecordShape& shape);
// Decodes a list of records; the first failing element ends decoding.
Result<json> decode_record_list(const json& value, const RecordShape& shape);

// The shapes the catalogue's record arguments name, looked up by record name. Filled by whoever
// assembles the commands, from the owners' tables.
class RecordShapes {
public:
    RecordShapes() = default;
    RecordShapes(std::initializer_list<const RecordShape*> shapes) : shapes_(shapes) {}
    // nullptr when no shape has that name.
    const RecordShape* find(std::string_view name) const;

private:
    std::vector<const RecordShape*> shapes_;
};

template <class R>
class RecordTable;

// One row of a record's table: the field's definition and how its member is read from a
// normalised value and written to the reply form.
template <class R>
struct RecordField {
    FieldDef def;
    std::function<void(R&, const json&)> read;
    std::function<void(const R&, platform::ordered_json&)> write;
};

namespace record_detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
constexpr FieldKind kind_of() {
    if constexpr (std::is_same_v<T, std::string>) return FieldKind::Text;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return FieldKind::OptText;
    else if constexpr (std::is_same_v<T, bool>) return FieldKind::Flag;
    else if constexpr (std::is_same_v<T, std::int32_t>) return FieldKind::I32;
    else if constexpr (std::is_same_v<T, std::int64_t>) return FieldKind::I64;
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return FieldKind::OptI64;
    else if constexpr (std::is_same_v<T, double>) return FieldKind::Real;
    else if constexpr (std::is_same_v<T, std::optional<double>>) return FieldKind::OptReal;
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return FieldKind::TextList;
    else if constexpr (std::is_same_v<T, json>) return FieldKind::Json;
    else if constexpr (std::is_same_v<T, std::optional<json>>) return FieldKind::OptJson;
    else static_assert(sizeof(T) == 0, "no field kind for this member type");
}

// A normalised value (already checked against its kind) as the member's type.
template <class T>
T value_of(const json& v) {
    if constexpr (is_optional<T>::value) {
        if (v.is_null()) return std::nullopt;
        return value_of<typename T::value_type>(v);
    } else if constexpr (std::is_same_v<T, json>) {
        return v;
    } else {
        return v.get<T>();
    }
}

template <class T>
platform::ordered_json json_of(const T& v) {
    if constexpr (is_optional<T>::value) {
        if (!v) return nullptr;
        return json_of(*v);
    } else {
        return platform::ordered_json(v);
    }
}
}  // namespace record_detail

// A scalar, list or JSON field.
template <class R, class T>
RecordField<R> field(const char* key, T R::*member, Presence presence) {
    return {{key, record_detail::kind_of<T>(), presence},
            [member](R& r, const json& v) { r.*member = record_detail::value_of<T>(v); },
            [member, key](const R& r, platform::ordered_json& out) { out[key] = record_detail::json_of(r.*member); }};
}

// A field holding another record, described by its own table.
template <class R, class N>
RecordField<R> field(const char* key, N R::*member, Presence presence, const RecordTable<N>& nested) {
    return {{key, FieldKind::Record, presence, &nested.shape()},
            [member, &nested](R& r, const json& v) { r.*member = nested.from_json(v); },
            [member, key, &nested](const R& r, platform::ordered_json& out) { out[key] = nested.to_json(r.*member); }};
}

template <class R>
class RecordTable {
public:
    RecordTable(const char* name, std::vector<RecordField<R>> fields, size_t min_positional, bool fills_positional)
        : fields_(std::move(fields)), shape_{name, {}, min_positional, fills_positional, json::object()} {
        bool has_record_defaults = false;
        for (const auto& f : fields_) {
            shape_.fields.push_back(f.def);
            if (f.def.presence == Presence::RecordDefault) has_record_defaults = true;
        }
        if (has_record_defaults) shape_.defaults = json::parse(platform::dump_json(to_json(R{})));
    }

    const RecordShape& shape() const { return shape_; }

    // The typed view of a value as decode_record answers it.
    R from_json(const json& normalised) const {
        R r;
        for (const auto& f : fields_) f.read(r, normalised.at(f.def.key));
        return r;
    }

    // The reply form: every field in table order, null for no value.
    platform::ordered_json to_json(const R& record) const {
        platform::ordered_json out = platform::ordered_json::object();
        for (const auto& f : fields_) f.write(record, out);
        return out;
    }

private:
    std::vector<RecordField<R>> fields_;
    RecordShape shape_;
};
}  // namespace commands
