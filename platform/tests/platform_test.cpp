#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "platform/uuid.hpp"
#include "tests/support/scoped_env.hpp"

using namespace std::chrono;

TEST(Time, Rfc3339FractionDigits) {
    struct Case { std::int64_t ns; const char* text; };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},                      // no fraction when zero
        {1'500'000'000, "1970-01-01T00:00:01.500+00:00"},      // milliseconds: 3 digits
        {1'000'001'000, "1970-01-01T00:00:01.000001+00:00"},   // microseconds: 6 digits
        {1'000'000'001, "1970-01-01T00:00:01.000000001+00:00"},// nanoseconds: 9 digits
        {1'700'000'000'000'000'000, "2023-11-14T22:13:20+00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::rfc3339_utc(system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(c.ns)))),
                  c.text);
}

TEST(Time, Iso8601Millis) {
    struct Case { const char* text; std::optional<double> ms; };
    const Case cases[] = {
        {"1970-01-01", 0},                                  // a date alone is its midnight, UTC
        {"1970-01-01T00:00:01.5Z", 1500},                   // a fraction of a second
        {"1970-01-01 00:01:00", 60000},                     // a space for the 'T', no zone: UTC
        {"1970-01-01T02:00:00+02:00", 0},                   // an offset east comes off
        {"1969-12-31T23:00:00-01:00", 0},                   // and one west goes on, across the year
        {"2026-03-01T00:00:00Z", 1772323200000},            // after a February of 28 days
        {"2026-13-01", std::nullopt},                       // no thirteenth month
        {"2026-01-01T10:00", std::nullopt},                 // seconds are required
        {"2026-01-01T10:00:00+0200", std::nullopt},         // the offset needs its colon
        {"2026-01-01T10:00:00Zjunk", std::nullopt},         // nothing after the zone
        {"1970-01-01T00:00:05.250Z", 5250},                 // a decimal point in any locale
        {"1970-01-01T00:00:05,250Z", std::nullopt},         // and never a comma
        {"1970-01-01T00:00:nanZ", std::nullopt},
        {"1970-01-01T00:00:-1Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::iso8601_millis(c.text), c.ms) << c.text;
}

TEST(Uuid, V4Form) {
    auto a = platform::uuid_v4(), b = platform::uuid_v4();
    EXPECT_TRUE(platform::is_uuid_v4(a)) << a;
    EXPECT_NE(a, b);
}

TEST(OsError, Text) { EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)"); }

TEST(Json, CompactSortedDumpAndLossyUtf8) {
    platform::json j = platform::json::parse(R"({"b":1,"a":{"d":2,"c":3}})");
    EXPECT_EQ(platform::dump_json(j), R"({"a":{"c":3,"d":2},"b":1})");
    EXPECT_EQ(platform::lossy_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Dotenv, EnvironmentWinsAndLoadingStopsAtBadLine) {
    std::string path = testing::TempDir() + "/tavik_dotenv_test.env";
    {
        std::ofstream f(path);
        f << "# comment\nexport TAVIK_T_A=one\nTAVIK_T_B=\"two words\"\nTAVIK_T_KEEP=file\nnot a line\nTAVIK_T_C=3\n";
    }
    testing_support::ScopedEnv keep("TAVIK_T_KEEP", "env");
    testing_support::ScopedEnv a("TAVIK_T_A", std::nullopt);
    testing_support::ScopedEnv b("TAVIK_T_B", std::nullopt);
    testing_support::ScopedEnv c("TAVIK_T_C", std::nullopt);
    auto r = platform::load_dotenv(path);
    EXPECT_FALSE(r);
    EXPECT_EQ(*platform::env_var("TAVIK_T_A"), "one");
    EXPECT_EQ(*platform::env_var("TAVIK_T_B"), "two words");
    EXPECT_EQ(*platform::env_var("TAVIK_T_KEEP"), "env");
    EXPECT_FALSE(platform::env_var("TAVIK_T_C"));
}

TEST(Text, TrimWhiteSpace) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"  tok \t\r\n", "tok"},                              // ASCII blanks and controls at both ends
        {"\xC2\xA0tok\xE3\x80\x80", "tok"},                   // no-break space, ideographic space
        {"\xE2\x80\xA8\xC2\x85tok\xE2\x80\x8A", "tok"},        // line separator, NEL, hair space
        {"a b", "a b"},                                       // inner blanks stay
        {"\xE2\x80\x8Btok", "\xE2\x80\x8Btok"},               // zero-width space is not White_Space
        {" \xFF ", "\xFF"},                                   // a stray byte is kept, not eaten
        {" \t ", ""},                                         // only blanks: nothing left
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::trim_white_space(c.in), c.out) << c.in;
}
