/*
 * Turns the text of an FLS log into a record of case facts, and that record into JSON. Parsing
 * searches the whole text for the location, date and description elements, splits the description
 * into role lines, then walks the notes in order for charges, the matter and the recording time. A
 * missing element leaves its field unset; only loading the file, which includes a UTF-8 check, can
 * fail. The patterns are the one shared state and never change once compiled.
 */
#include "desktop/fls_parser.hpp"

#include <re2/re2.h>

#include "desktop/file_bytes.hpp"
#include "desktop/text_lines.hpp"
#include "platform/text.hpp"

namespace desktop {
namespace {
// RE2 logs a bad pattern unless told otherwise, and by default its dot stops at a line feed.
RE2::Options quiet_options(bool dot_matches_line_feed = false) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_dot_nl(dot_matches_line_feed);
    return options;
}

// An element that is present but empty gives an empty string, not none. The capture only points
// into `text`, so the trimmed result is copied before it is returned.
std::optional<std::string> first_capture(std::string_view text, const RE2& pattern) {
    if (!pattern.ok()) return std::nullopt;
    re2::StringPiece content;
    if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern, &content)) return std::nullopt;
    return std::string(platform::trim_white_space(std::string_view(content.data(), content.size())));
}

// The lazy group ends at the first closing tag; a greedy one would run on to the last.
std::string element_pattern(std::string_view tag) {
    return "<" + std::string(tag) + "[^>]*>(.*?)</" + std::string(tag) + ">";
}

// The patterns of the elements the parser reads, compiled once.
struct ElementPatterns {
    RE2 location{element_pattern("location"), quiet_options()};
    RE2 date{element_pattern("date"), quiet_options()};
    // Descriptions list one participant per line, and recorders write a note's parts on lines of
    // their own, so unlike the other elements these are matched across line breaks.
    RE2 description{element_pattern("description"), quiet_options(true)};
    // Unlike the shared pattern this one allows nothing after the name, so an element called
    // "notes" does not open a note.
    RE2 note{"<note>(.*?)</note>", quiet_options(true)};
    RE2 time{element_pattern("time"), quiet_options(true)};
    RE2 speaker{element_pattern("speaker"), quiet_options(true)};
    RE2 text{element_pattern("text"), quiet_options(true)};
};

// A function-local static is initialised once even when threads race here, and matching against a
// const RE2 is thread-safe.
const ElementPatterns& patterns() {
    static const ElementPatterns compiled;
    return compiled;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string remove_all(std::string_view text, std::string_view word) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(word, pos)) != std::string_view::npos; pos = hit + word.size())
        out.append(text.substr(pos, hit - pos));
    out.append(text.substr(pos));
    return std::string(platform::trim_white_space(out));
}

// Role lines of the description, first rule that fits; a later line of the same role wins.
void read_roles(std::string_view description, FLSMetadata& m) {
    struct Role {
        std::string_view marker;        // case-sensitive, removed from the value
        std::string_view lower_marker;  // tested on the lower-cased line
        std::optional<std::string> FLSMetadata::*field;
    };
    static constexpr Role kRoles[] = {
        {"Magistrate", "magistrate", &FLSMetadata::magistrate},
        {"Pros", "prosecutor", &FLSMetadata::prosecutor},
        {"CO", "clerk", &FLSMetadata::clerk},
        {"MON", "monitor", &FLSMetadata::monitor},
    };
    size_t pos = 0;
    while (pos <= description.size()) {
        size_t nl = description.find('\n', pos);
        std::string_view raw = description.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Without a further line feed this was the last line. It takes size() + 1 to end the loop;
        // size() itself would pass the loop test forever.
        pos = nl == std::string_view::npos ? description.size() + 1 : nl + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view line = platform::trim_white_space(raw);
        if (line.empty()) continue;
        const std::string lower = lower_ascii(line);
        for (const Role& role : kRoles) {
            // A line found only by its lower-case marker keeps its full wording: "court clerk
            // Jones" has no "CO" to remove, while "CO Jones" becomes "Jones".
            if (contains(line, role.marker) || contains(lower, role.lower_marker)) {
                m.*role.field = remove_all(line, role.marker);
                break;
            }
        }
    }
}

struct Note {
    std::optional<std::string> time, speaker, text;
};

std::vector<Note> read_notes(std::string_view text) {
    const ElementPatterns& p = patterns();
    std::vector<Note> notes;
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece content;
    // Each match moves `input` past the note it found, so the loop ends. The parts are searched
    // within that one note, so a missing one is never taken from the next.
    while (RE2::FindAndConsume(&input, p.note, &content)) {
        std::string_view body(content.data(), content.size());
        notes.push_back({first_capture(body, p.time), first_capture(body, p.speaker), first_capture(body, p.text)});
    }
    return notes;
}
}  // namespace

platform::ordered_json fls_metadata_to_json(const FLSMetadata& m) {
    platform::ordered_json j = platform::ordered_json::object();
    // Insertion order is the key order of the result.
    j["case_number"] = nullptr;
    j["magistrate"] = platform::or_null(m.magistrate);
    j["prosecutor"] = platform::or_null(m.prosecutor);
    j["clerk"] = platform::or_null(m.clerk);
    j["monitor"] = platform::or_null(m.monitor);
    j["location"] = platform::or_null(m.location);
    j["session_date"] = platform::or_null(m.session_date);
    j["matter"] = platform::or_null(m.matter);
    j["charges"] = m.charges;
    j["recorded_at"] = platform::or_null(m.recorded_at);
    return j;
}

namespace fls_parser {
std::optional<std::string> extract_xml_tag(std::string_view text, std::string_view tag) {
    const RE2 pattern(element_pattern(tag), quiet_options());
    return first_capture(text, pattern);
}

FLSMetadata parse_fls_text(std::string_view text) {
    const ElementPatterns& p = patterns();
    FLSMetadata m;
    m.location = first_capture(text, p.location);
    m.session_date = first_capture(text, p.date);
    if (auto description = first_capture(text, p.description)) read_roles(*description, m);

    const std::vector<Note> notes = read_notes(text);
    for (const Note& note : notes) {
        if (!note.text) continue;
        // Both tests are case-sensitive and one note can pass both. Charges accumulate in log
        // order, while the last matching note decides the matter.
        if (contains(*note.text, "Seq") || contains(*note.text, "charge")) m.charges.push_back(*note.text);
        if (contains(*note.text, "Matter:") || contains(*note.text, "matter")) m.matter = *note.text;
    }
    // If the first note has no time, later notes are not consulted.
    if (!notes.empty()) m.recorded_at = notes.front().time;
    return m;
}

Result<FLSMetadata> parse_fls_file(const std::string& path) {
    auto bytes = read_file_bytes(path, kTextFileLimit);
    if (!bytes) return fail("Failed to read FLS file: " + bytes.error());
    if (!platform::is_valid_utf8(*bytes)) return fail("Failed to read FLS file: stream did not contain valid UTF-8");
    return parse_fls_text(*bytes);
}
}  // namespace fls_parser
}  // namespace desktop
