/*
 * Checks JSON values against a record shape and rebuilds them as normalised objects. decode_record
 * accepts an object or a positional array, passes each supplied value through read_field and fills
 * the gaps from presence_value, while read_field calls back into decode_record for nested records.
 * TRY hands the first failure straight back to the caller, so the result is either a complete
 * object or one error.
 */
#include "commands/record.hpp"

namespace commands {
namespace {
using K = FieldKind;
using P = Presence;

// Optional kinds answer null before the strict reader sees it; the two JSON kinds pass their value
// through untouched, null included.
Result<json> read_field(const FieldDef& f, const json& v) {
    switch (f.kind) {
        case K::Text: return json(TRY(read_string(v)));
        case K::OptText:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_string(v)));
        case K::Flag: return json(TRY(read_bool(v)));
        case K::I32: return json(TRY(read_i32(v)));
        case K::I64: return json(TRY(read_i64(v)));
        case K::OptI64:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_i64(v)));
        case K::Real: return json(TRY(read_f64(v)));
        case K::OptReal:
            if (v.is_null()) return json(nullptr);
            return json(TRY(read_f64(v)));
        case K::TextList: return json(TRY(read_string_list(v)));
        case K::Json: return v;
        case K::OptJson: return v;
        // The shape pointer is dereferenced unchecked, so a Record row must carry one.
        case K::Record: return decode_record(v, *f.record);
    }
    return json(nullptr);
}

json presence_value(const FieldDef& f, const RecordShape& shape) {
    switch (f.presence) {
        case P::DefaultFalse: return false;
        // at throws when the key is absent, so defaults must cover each RecordDefault field.
        case P::RecordDefault: return shape.defaults.at(f.key);
        default: return nullptr;
    }
}

std::string length_description(const RecordShape& s) {
    return "struct " + std::string(s.name) + " with " + std::to_string(s.fields.size()) + " elements";
}
}  // namespace

Result<json> decode_record(const json& value, const RecordShape& shape) {
    json out = json::object();
    if (value.is_object()) {
        // Keys are visited in ascending byte order (the parsed object is sorted); unclaimed keys
        // are skipped with their values.
        for (const auto& [key, v] : value.items()) {
            for (const auto& f : shape.fields) {
                if (key == f.key) {
                    out[f.key] = TRY(read_field(f, v));
                    break;
                }
            }
        }
        // Missing fields are looked for only after the supplied values have passed, so a bad value
        // is reported ahead of a missing key.
        for (const auto& f : shape.fields) {
            if (out.contains(f.key)) continue;
            if (f.presence == P::Required) return fail(missing_field(f.key));
            out[f.key] = presence_value(f, shape);
        }
        return out;
    }
    if (value.is_array()) {
        size_t n = value.size();
        for (size_t i = 0; i < shape.fields.size() && i < n; ++i) {
            const auto& f = shape.fields[i];
            out[f.key] = TRY(read_field(f, value[i]));
        }
        if (n < shape.fields.size()) {
            // Elements are read before the length is judged, so a bad element wins over a wrong
            // count.
            if (!shape.fills_positional || n < shape.min_positional)
                return fail(invalid_length(n, length_description(shape)));
            for (size_t i = n; i < shape.fields.size(); ++i) {
                const auto& f = shape.fields[i];
                out[f.key] = presence_value(f, shape);
            }
        } else if (n > shape.fields.size()) {
            return fail(invalid_length(n, "fewer elements in array"));
        }
        return out;
    }
    return fail(invalid_type(value, "struct " + std::string(shape.name)));
}

Result<json> decode_record_list(const json& value, const RecordShape& shape) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    json out = json::array();
    for (const auto& e : value) out.push_back(TRY(decode_record(e, shape)));
    return out;
}

const RecordShape* RecordShapes::find(std::string_view name) const {
    // Names are compared by content, and the first match wins if two shapes share one.
    for (const RecordShape* s : shapes_)
        if (name == s->name) return s;
    return nullptr;
}
}  // namespace commands
