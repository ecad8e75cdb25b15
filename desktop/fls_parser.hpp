#pragma once
// Case facts from the FLS log that court recorders write beside a hearing's recording. The log is
// read as text with patterns, never as XML: nothing in it can make the parse fail, unknown or
// missing elements simply leave fields empty.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace desktop {
struct FLSMetadata {
    std::optional<std::string> magistrate;
    std::optional<std::string> prosecutor;
    std::optional<std::string> clerk;
    std::optional<std::string> monitor;
    std::optional<std::string> location;
    std::optional<std::string> session_date;  // as written in the log
    std::optional<std::string> matter;
    std::vector<std::string> charges;
    std::optional<std::string> recorded_at;   // time of the first note, as written
};

// The record with its snake_case keys in field order, led by "case_number", which no rule fills
// and is always null but which the readers of the record expect.
platform::ordered_json fls_metadata_to_json(const FLSMetadata& m);

namespace fls_parser {
// Trimmed content of the first `<tag ...>content</tag>` standing on one line; none when absent.
// The tag name is part of the pattern as given, so only fixed names are passed.
std::optional<std::string> extract_xml_tag(std::string_view text, std::string_view tag);

// The facts in a log's text.
FLSMetadata parse_fls_text(std::string_view text);

// The facts in a log file; "Failed to read FLS file: " and the cause when it is unreadable or
// not UTF-8.
Result<FLSMetadata> parse_fls_file(const std::string& path);
}  // namespace fls_parser
}  // namespace desktop
