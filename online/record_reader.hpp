#pragma once
// Reading a service's answer as a typed record: a JSON object whose named members are checked for
// presence and type, a repeated member refused, other members ignored. Failure texts read like the
// argument decoder's ("missing field `code`", "invalid type: integer `5`, expected a string",
// "duplicate field `status`", "invalid type: sequence, expected struct MerrowLinkResponse").
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
class RecordReader {
public:
    // Parses `text` and checks that it is one object without repeated top-level members.
    static Result<RecordReader> parse(std::string_view text, std::string_view record_name);

    // A required text member (null counts as the wrong type).
    Result<std::string> text(std::string_view key) const;
    // An optional text member: missing and null both give none.
    Result<std::optional<std::string>> optional_text(std::string_view key) const;

private:
    explicit RecordReader(platform::json object) : object_(std::move(object)) {}
    platform::json object_;
};
}  // namespace online
