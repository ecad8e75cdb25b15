/*
 * Pins down parse_json from both sides: the exact wording and position of each fault, and the
 * value that accepted text turns into. Values are compared in the form dump_json writes, so the
 * second table also depends on how that prints floats, escapes and key order. The two tables meet
 * at the nesting limit, where 127 open brackets are accepted and the 128th is refused.
 */
#include <gtest/gtest.h>

#include "platform/json.hpp"

using platform::json;
using platform::parse_json;

namespace {
// Folds both results into one string. The "ok " prefix keeps a text that was accepted by mistake
// from matching a fault message, and shows its value in the test output.
std::string outcome(std::string_view text) {
    auto r = parse_json(text);
    return r ? "ok " + platform::dump_json(*r) : r.error();
}
}  // namespace

TEST(JsonParse, FaultDescriptions) {
    struct Case { std::string text; const char* expected; };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},                 // nothing read at all
        {"   ", "EOF while parsing a value at line 1 column 3"},              // white space is consumed
        {"abc", "expected value at line 1 column 1"},                         // placed on the byte looked at
        {"123x", "trailing characters at line 1 column 4"},
        {"{}a", "trailing characters at line 1 column 3"},
        {"[] \n  x", "trailing characters at line 2 column 3"},               // lines count from 1, columns reset
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},                   // a comma cannot open an object
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},                 // right after the bad digit
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"2e308", "number out of range at line 1 column 5"},
        {".5", "expected value at line 1 column 1"},
        {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        {std::string("\"\xff\""), "invalid unicode code point at line 1 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(JsonParse, AcceptedValues) {
    // A null value means that the text only has to parse; its dump is not compared.
    struct Case { std::string text; const char* value; };
    const Case cases[] = {
        {"null", "null"},
        {"42", "42"},
        {" \t\r\n[] \n", "[]"},                                    // white space around the value
        {"\"quoted\"", "\"quoted\""},
        {"-0", "-0.0"},                                          // negative zero is a float
        {"-9223372036854775808", "-9223372036854775808"},        // the smallest signed integer stays one
        {"18446744073709551615", "18446744073709551615"},        // the largest unsigned integer stays one
        {"18446744073709551616", "1.8446744073709552e+19"},      // beyond it: a float
        {"1.5e2", "150.0"},
        {"0e999999999999", "0.0"},                               // a huge exponent of zero is zero
        {"1e-400", "0.0"},                                       // underflow is zero, not an error
        {"{\"b\":1,\"a\":[true,false],\"b\":2}", "{\"a\":[true,false],\"b\":2}"},  // last repeated key wins
        {"\"\\ud83d\\ude00\\u00e9\\n\"", "\"\xF0\x9F\x98\x80\xC3\xA9\\n\""},       // escapes decoded
        {std::string(127, '[') + std::string(127, ']'), nullptr}, // 127 levels are allowed
    };
    for (const auto& c : cases) {
        auto r = parse_json(c.text);
        // Ends the test at the first rejected text, because the dump below needs a value to read.
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        if (c.value) {
            EXPECT_EQ(platform::dump_json(*r), c.value) << c.text;
        }
    }
}
