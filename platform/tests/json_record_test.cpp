/*
 * Checks how JSON text is read into typed structs and how values are turned back into text,
 * comparing whole strings so that a changed error position or word fails a case. Reading cases go
 * through outcome(), which runs read_outer over the text; that reader hands the nested record to
 * read_inner, and the record or the error comes back as one line. The last two tests skip this
 * path and call the value describer and the pretty printer directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/json_record.hpp"

using platform::json;
using platform::JsonReader;

namespace {
// A small record with the field kinds the rules treat apart: required, optional and nested.
struct Inner {
    std::string name;
    std::optional<std::string> note;
};
struct Outer {
    std::string kind;
    // The 0 never stands for a missing version: the field is required, so `{"kind":"k"}` fails
    // instead of yielding 0.
    std::int32_t version = 0;
    // Empty both when the key is absent and when it is null; the two can't be told apart after
    // reading.
    std::optional<Inner> inner;
    std::vector<std::string> tags;
};

Result<Inner> read_inner(JsonReader& r) {
    // Built on the first call and reused by later ones. The text "Inner" appears in errors as
    // `expected struct Inner`, so changing it changes messages the cases compare.
    static const platform::JsonRecord<Inner> record(
        "Inner", {platform::required_field("name", &Inner::name, platform::read_json_string),
                  platform::field("note", &Inner::note, platform::optional_of(platform::read_json_string))});
    return record.read(r);
}

Result<Outer> read_outer(JsonReader& r) {
    // The order of this list fixes the positional form: `["k",2,null,["a","b"]]` fills kind,
    // version, inner and tags in turn, so moving an entry changes what an array means. `inner`
    // accepts null through optional_of; `tags` has no such wrapper, so it may be left out but null
    // is an error.
    static const platform::JsonRecord<Outer> record(
        "Outer", {platform::required_field("kind", &Outer::kind, platform::read_json_string),
                  platform::required_field("version", &Outer::version, platform::read_json_i32),
                  platform::field("inner", &Outer::inner, platform::optional_of(read_inner)),
                  platform::field("tags", &Outer::tags, platform::read_json_strings)});
    return record.read(r);
}

// Folds success and failure into one string, so a table row needs a single expected text. Missing
// tags and an empty list both print nothing.
std::string outcome(std::string_view text) {
    auto r = platform::read_json_text(text, read_outer);
    if (!r) return r.error();
    std::string out = "ok " + r->kind + " " + std::to_string(r->version);
    // The parentheses around the conditional are needed because + binds tighter than ?:. A name
    // "n" with note "t" gives ` inner n/t`, without a note ` inner n`.
    if (r->inner) out += " inner " + r->inner->name + (r->inner->note ? "/" + *r->inner->note : "");
    for (const auto& t : r->tags) out += " #" + t;
    return out;
}
}  // namespace

TEST(JsonRecord, ReadsByTheRecordRules) {
    struct Case { const char* text; const char* expected; };
    // Columns count bytes from 1. A value of the wrong type is reported at its last byte: the null
    // in `{"kind":null` ends at column 12. A missing field is reported before the closing brace is
    // taken, so `{"kind":"k"}` gives 11 although the brace is at 12. Syntax errors point at the
    // offending byte itself.
    const Case cases[] = {
        {R"({"kind":"k","version":2})", "ok k 2"},
        {R"({"version":2,"kind":"k","x":{"deep":[1,{"a":null}]}})", "ok k 2"},        // unknown keys skipped, any order
        {R"({"Kind":"K","kind":"k","version":2})", "ok k 2"},                          // keys match case-sensitively
        {R"({"kind":"k","version":2,"x":1,"x":2})", "ok k 2"},                         // an unknown key may repeat
        {R"({"kind":"k","version":2,"inner":null})", "ok k 2"},                        // null is no record
        {R"({"kind":"k","version":2,"inner":{"name":"n","note":"t"}})", "ok k 2 inner n/t"},
        {R"({"kind":"k","version":2,"inner":["n"]})", "ok k 2 inner n"},               // positional nested record
        {R"(["k",2,null,["a","b"]])", "ok k 2 #a #b"},                                 // positional form
        {R"(["k",2])", "ok k 2"},                                                      // missing optional trailing fields
        {" \n{\"kind\":\"k\",\"version\":-1} \n", "ok k -1"},
        {R"({"kind":"k","version":2,"kind":"k"})", "duplicate field `kind` at line 1 column 30"},   // before its value
        {R"({"kind":null,"kind":"k"})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({})", "missing field `kind` at line 1 column 1"},
        {R"({"tags":[]})", "missing field `kind` at line 1 column 10"},
        {R"({"kind":"k"})", "missing field `version` at line 1 column 11"},
        {R"({"kind":"k","version":2,"inner":{}})", "missing field `name` at line 1 column 33"},
        {R"({"kind":"k","version":2,"inner":5})",
         "invalid type: integer `5`, expected struct Inner at line 1 column 33"},
        {R"({"kind":"k","version":2,"inner":{"name":"n","note":7}})",
         "invalid type: integer `7`, expected a string at line 1 column 52"},
        {R"({"kind":"k","version":2.0})", "invalid type: floating point `2.0`, expected i32 at line 1 column 25"},
        {R"({"kind":"k","version":2e0})", "invalid type: floating point `2.0`, expected i32 at line 1 column 25"},
        {R"({"kind":"k","version":"2"})", "invalid type: string \"2\", expected i32 at line 1 column 25"},
        {R"({"kind":"k","version":[2]})", "invalid type: sequence, expected i32 at line 1 column 22"},  // left unread
        {R"({"kind":"k","version":2147483648})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 32"},
        {R"({"kind":"k","version":2,"tags":null})", "invalid type: null, expected a sequence at line 1 column 35"},
        {R"({"kind":"k","version":2,"tags":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 37"},
        {R"(["k"])", "invalid length 1, expected struct Outer with 4 elements at line 1 column 4"},
        {R"(["k",2,null,[],5])", "trailing characters at line 1 column 16"},
        {R"(["k",2,null,[],])", "trailing comma at line 1 column 16"},
        {R"("outer")", "invalid type: string \"outer\", expected struct Outer at line 1 column 7"},
        {R"(true)", "invalid type: boolean `true`, expected struct Outer at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {R"({"kind":"k","version":2} x)", "trailing characters at line 1 column 26"},
        {R"({"kind":"k","version":2,"x":[1,}})", "expected value at line 1 column 32"},  // skipped values must be JSON
        {R"({"kind":"k" "version":2})", "expected `,` or `}` at line 1 column 13"},
        {"{\"kind\":\"k\",\n\"version\":2,\n\"kind\":1}", "duplicate field `kind` at line 3 column 6"},
    };
    // The text is passed as a C string, so a case with an embedded NUL would be cut off there.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(JsonRecord, NestingCountsRecordsAndSkippedValues) {
    // `levels` must be at least 1, since the record itself takes one and the arrays take the other
    // levels - 1.
    auto nested = [](int levels) {
        return R"({"kind":"k","version":2,"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_EQ(outcome(nested(127)), "ok k 2");  // the record is the first of the 127 levels
    // The part before the arrays is 28 bytes, and the 127th bracket opens level 128, hence column
    // 28 + 127 = 155.
    EXPECT_EQ(outcome(nested(128)), "recursion limit exceeded at line 1 column 155");
}

TEST(JsonRecord, FoundValuesAreNamedAlike) {
    struct Case { json value; const char* expected; };
    // The C++ type of each initializer picks the kind of number stored: 2.0 stays floating point
    // and keeps its `.0`, while the largest unsigned 64-bit value must not turn negative or lose
    // digits.
    const Case cases[] = {
        {nullptr, "null"},
        {true, "boolean `true`"},
        {-3, "integer `-3`"},
        {18446744073709551615ull, "integer `18446744073709551615`"},
        {2.0, "floating point `2.0`"},
        {0.5, "floating point `0.5`"},
        {std::nan(""), "floating point `NaN`"},
        {"a\"b", "string \"a\\\"b\""},
        {json::array(), "sequence"},
        {json::object(), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::describe(c.value), c.expected);
}

TEST(JsonPretty, WritesTheIndentedForm) {
    // Keeps keys in insertion order, so the output must list b, a, e, f rather than sort them.
    platform::ordered_json v;
    v["b"] = platform::json{{"z", 1}, {"C", 2}};  // a sorted value keeps its byte order
    v["a"] = platform::json::array();
    v["e"] = platform::json::object();
    v["f"] = {93.0, std::nan(""), 0.1, "q\"\\/\x7f\x01\t"};
    EXPECT_EQ(platform::dump_json_pretty(v),
              "{\n  \"b\": {\n    \"C\": 2,\n    \"z\": 1\n  },\n  \"a\": [],\n  \"e\": {},\n  \"f\": [\n    93.0,\n"
              "    null,\n    0.1,\n    \"q\\\"\\\\/\x7f\\u0001\\t\"\n  ]\n}");
    EXPECT_EQ(platform::dump_json_pretty(platform::json("\xff")), "\"\xEF\xBF\xBD\"");  // invalid UTF-8 replaced
}
