/*
 * Turns a command's payload into the Args its handler reads, walking the catalogue entry argument
 * by argument and stopping at the first failure. Each value is looked up by key, read by its
 * declared type and then, if its key names a path, checked as one; records have the path fields
 * inside them checked too. Optional arguments that are absent or null are settled before any
 * reader runs, so the readers need not allow for a null at the top level.
 */
#include "commands/command_args.hpp"

#include <fmt/format.h>

#include "commands/decode.hpp"
#include "platform/text.hpp"

namespace commands {
namespace {

// OptStrElemList is not among these: its elements may be null, but the list itself must be given.
bool is_optional(ArgType t) {
    switch (t) {
        case ArgType::OptStr: case ArgType::OptI32: case ArgType::OptU32: case ArgType::OptU64:
        case ArgType::OptI64: case ArgType::OptF64: case ArgType::OptBool: case ArgType::OptStrList:
        case ArgType::OptStrListList:
            return true;
        default: return false;
    }
}

Result<json> read_list(const json& v, Result<json> (*elem)(const json&)) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    json out = json::array();
    // TRY leaves on the first bad element, so a list is taken whole or not at all; an empty array
    // gives an empty list.
    for (const auto& e : v) out.push_back(TRY(elem(e)));
    return out;
}

Result<json> str_elem(const json& v) { return json(TRY(read_string(v))); }
Result<json> opt_str_elem(const json& v) {
    // The null is kept as an element so that the later ones hold their positions: ["a", null, "b"]
    // stays three long.
    if (v.is_null()) return json(nullptr);
    return json(TRY(read_string(v)));
}
Result<json> str_list_elem(const json& v) { return json(TRY(read_string_list(v))); }
Result<json> f64_elem(const json& v) { return json(TRY(read_f64(v))); }

// Reads a present, non-null-or-null value by the argument's type.
Result<json> read_value(const ArgSpec& a, const json& v, const RecordShapes& shapes) {
    // Optional kinds share the reader of their plain kind, since decode_command_args has already
    // dealt with null.
    switch (a.type) {
        case ArgType::Str: case ArgType::OptStr: return str_elem(v);
        case ArgType::F64: case ArgType::OptF64: return json(TRY(read_f64(v)));
        case ArgType::I64: case ArgType::OptI64: return json(TRY(read_i64(v)));
        case ArgType::I32: case ArgType::OptI32: return json(TRY(read_i32(v)));
        case ArgType::OptU32: return json(TRY(read_u32(v)));
        case ArgType::OptU64: return json(TRY(read_u64(v)));
        case ArgType::Bool: case ArgType::OptBool: return json(TRY(read_bool(v)));
        case ArgType::StrList: case ArgType::OptStrList: return read_list(v, str_elem);
        case ArgType::OptStrElemList: return read_list(v, opt_str_elem);
        case ArgType::StrListList: case ArgType::OptStrListList: return read_list(v, str_list_elem);
        case ArgType::F64List: return read_list(v, f64_elem);
        case ArgType::JsonList:
            // Only the outer array is checked; its elements reach the handler as they were sent.
            if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
            return v;
        case ArgType::Record:
        case ArgType::RecordList: {
            const RecordShape* shape = shapes.find(a.detail);
            if (!shape) return fail(fmt::format("no record shape named {}", a.detail));
            return a.type == ArgType::Record ? decode_record(v, *shape) : decode_record_list(v, *shape);
        }
        case ArgType::State: case ArgType::App: break;
    }
    return json(nullptr);
}
// A path is handed to the system as a C string: a NUL would silently cut it short ("victim\0.bak"
// names "victim"). Lists are checked element by element.
Status check_path_value(const json& v, std::string_view key, bool absolute) {
    if (v.is_array()) {
        // Elements are checked by the same function, so lists within lists are covered to any
        // depth.
        for (const auto& e : v) TRY_STATUS(check_path_value(e, key, absolute));
        return {};
    }
    // A null, such as an absent optional or an empty element of a list, holds no path to check.
    if (!v.is_string()) return {};
    const std::string& path = v.get_ref<const std::string&>();
    if (path.find('\0') != std::string::npos) return fail(fmt::format("{} must not contain a NUL character", key));
    // Blank values are left to the command (several read them as absent) and the command's own
    // trimming of white space is allowed for.
    const std::string_view trimmed = platform::trim_white_space(path);
    // Only the check uses the trimmed text: "  /tmp/a" passes and keeps its spaces, "tmp/a" is
    // refused, and "  " passes as blank.
    if (absolute && !trimmed.empty() && trimmed[0] != '/') return fail(fmt::format("{} must be an absolute path", key));
    return {};
}

// The path fields of a decoded record, and of the records inside it, follow the rules of path
// arguments: a request's list of files is as much a path as a top-level "filePath".
Status check_record_paths(const json& record, const RecordShape& shape, bool absolute) {
    // Covers record lists, both as an argument and as a field of another record.
    if (record.is_array()) {
        for (const auto& element : record) TRY_STATUS(check_record_paths(element, shape, absolute));
        return {};
    }
    if (!record.is_object()) return {};
    for (const FieldDef& f : shape.fields) {
        auto v = record.find(f.key);
        if (v == record.end()) continue;
        // Nested records are tested for first, because a key such as "files" also counts as a path
        // key: when it holds records, the paths are in their fields and not in the value itself.
        if (f.kind == FieldKind::Record && f.record) TRY_STATUS(check_record_paths(*v, *f.record, absolute));
        else if (is_path_key(f.key)) TRY_STATUS(check_path_value(*v, f.key, absolute));
    }
    return {};
}
}  // namespace

Result<Args> decode_command_args(const CommandSpec& spec, const Payload& payload, const platform::App& app,
                                 const RecordShapes& shapes) {
    json values = json::object();
    for (const ArgSpec& a : spec.args) {
        if (a.type == ArgType::App) continue;
        if (a.type == ArgType::State) {
            // Only registration is checked and no value is stored. This comes before the payload
            // is looked at, so a command taking just state and the application handle accepts a
            // bytes payload.
            if (!app.has_state(a.detail))
                return fail(fmt::format(
                    "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
                    a.key, spec.name));
            continue;
        }
        auto wrap = [&](const std::string& msg) {
            return fmt::format("invalid args `{}` for command `{}`: {}", a.key, spec.name, msg);
        };
        // A bytes payload has no keys, so it fails here even when the argument is optional.
        if (!payload)
            return fail(wrap(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                         spec.name, a.key)));
        const json* found = nullptr;
        // Any other payload that is not an object counts as having no keys: optional arguments
        // become null and the first required one is reported missing.
        if (payload->is_object()) {
            auto it = payload->find(a.key);
            if (it != payload->end()) found = &*it;
        }
        // A null for a required argument is not treated as missing; it goes on to read_value,
        // which reports it as the wrong type.
        if (!found || (found->is_null() && is_optional(a.type))) {
            if (is_optional(a.type)) {
                values[a.key] = nullptr;
                continue;
            }
            if (!found) return fail(wrap(fmt::format("command {} missing required key {}", spec.name, a.key)));
        }
        auto v = read_value(a, *found, shapes);
        if (!v) return fail(wrap(v.error()));
        // The check runs on the decoded value, whose type is already known to be right.
        if (is_path_key(a.key))
            if (auto checked = check_path_value(*v, a.key, takes_absolute_paths(spec.name)); !checked)
                return fail(wrap(checked.error()));
        // The shape can be dereferenced because read_value has already failed if there was none of
        // that name.
        if (a.type == ArgType::Record || a.type == ArgType::RecordList)
            if (auto checked = check_record_paths(*v, *shapes.find(a.detail), takes_absolute_paths(spec.name)); !checked)
                return fail(wrap(checked.error()));
        values[a.key] = std::move(*v);
    }
    return Args(std::move(values));
}
}  // namespace commands
