/*
 * Reads a JSON object as a record with named text fields, failing with a text that says what did
 * not fit. parse settles the shape and refuses repeated members before a reader exists; text and
 * optional_text then look up single fields in the stored object.
 */
#include "online/record_reader.hpp"

#include <fmt/format.h>

#include <set>

#include "commands/decode.hpp"

namespace online {
namespace {
using platform::json;

// The first member name that occurs twice at the top level of an object text; the text is known to
// parse.
std::optional<std::string> repeated_member(std::string_view text) {
    std::set<std::string> seen;
    std::optional<std::string> repeated;
    // Keys of the outermost object arrive at depth 1, so {"a":1,"a":2} reports "a" while
    // {"a":{"a":1}} reports nothing. Returning true keeps each value, so the parse itself is
    // unchanged.
    json::parser_callback_t on_event = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && !repeated) {
            auto name = parsed.get<std::string>();
            if (!seen.insert(name).second) repeated = std::move(name);
        }
        return true;
    };
    const json reparsed = json::parse(text, on_event, false);
    return reparsed.is_discarded() ? std::nullopt : repeated;
}
}  // namespace

Result<RecordReader> RecordReader::parse(std::string_view text, std::string_view record_name) {
    json value = TRY(platform::parse_json(text));
    if (!value.is_object()) return fail(commands::invalid_type(value, fmt::format("struct {}", record_name)));
    // The parsed value holds one entry per name, so a repetition shows only in the text, which is
    // why it is parsed a second time.
    if (auto name = repeated_member(text)) return fail(fmt::format("duplicate field `{}`", *name));
    return RecordReader(std::move(value));
}

Result<std::string> RecordReader::text(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end()) return fail(commands::missing_field(key));
    return commands::read_string(*it);
}

Result<std::optional<std::string>> RecordReader::optional_text(std::string_view key) const {
    auto it = object_.find(key);
    // Absent and null both mean no value; anything else must pass the same read as a required
    // field.
    if (it == object_.end() || it->is_null()) return std::optional<std::string>();
    return TRY(commands::read_string(*it));
}
}  // namespace online
