#pragma once
// A reader that walks one JSON text value by value, for records read straight from text: it sees
// each key before its value, so a record can refuse a repeated key, skip keys it does not know and
// place every fault in the text. Its syntax faults, their places and the nesting limit are those
// of parse_json.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace platform {
class JsonReader {
public:
    // What the next value is, judged by its first byte.
    enum class Next { End, Null, Boolean, Number, String, List, Map, Other };

    // Values worth at most `max_values` are read, each weighed by what it costs to hold (a scalar
    // or a string 1, an object member 2 more, a list or an object 16); past that the text is
    // refused ("too many values"), before their memory is spent.
    explicit JsonReader(std::string_view text, size_t max_values = SIZE_MAX);
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Skips white space; reads nothing else.
    Next next();
    // One whole value; inside it a repeated key keeps its last value.
    Result<json> value();
    // One whole value, checked and dropped.
    Status skip();
    // Nothing but white space may follow what was read.
    Status end();

    // A list or an object: open() at its bracket, close() at its closing bracket.
    Status open();
    Status close();
    // Before each element of an open list: false at its closing bracket (left unread).
    Result<bool> element();
    // The closing bracket of a list of which a fixed number of elements was read: "trailing
    // characters" when another element follows.
    Status end_of_list();
    // Before each member of an open object: its key, or nothing at the closing brace (left
    // unread); then colon() before the member's value.
    Result<std::optional<std::string>> key();
    Status colon();

    // A fault text placed just past what was read: "{what} at line {L} column {C}".
    std::string fault(std::string_view what) const;
    // The fault text "invalid type: {found}, expected {expected}" for the value at the reading
    // position. A scalar is read first, so the place follows it; a list or an object is left
    // unread. A value that does not read gives its syntax fault instead.
    std::string wrong_type(std::string_view expected);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a JsonReader charges for reading `value` back from its text, by the same weights: a writer
// checks against a reader's bound before it writes.
size_t json_value_cost(const ordered_json& value);
}  // namespace platform
