/*
 * Checks both directions between doubles and decimal text: parsing must consume the whole text or
 * give nothing, and writing must give plain digits that read back as the same double.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/number_text.hpp"

TEST(NumberText, ParseDecimal) {
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        {"12.5", 12.5}, {"-23.4", -23.4}, {"+3", 3.0}, {"1e3", 1000.0},  // ordinary forms
        {"-inf", -INFINITY}, {"Infinity", INFINITY},                     // infinities parse
        {"", std::nullopt}, {"12.5 ", std::nullopt}, {"abc", std::nullopt}, {"+-1", std::nullopt},  // whole text only
    };
    for (const auto& c : cases) EXPECT_EQ(platform::parse_decimal(c.text), c.value) << c.text;
    // NaN compares unequal even to itself, so it can't be a row in the table above.
    EXPECT_TRUE(std::isnan(platform::parse_decimal("nan").value()));
}

TEST(NumberText, ShortestDecimal) {
    struct Case { double value; const char* text; };
    // 10.1 - 0.3 is computed in binary and lands just below 9.8, so the longer text is the right
    // one.
    const Case cases[] = {
        {11.0, "11"}, {12.5, "12.5"}, {10.1 - 0.3, "9.799999999999999"}, {59.7, "59.7"},  // shortest round trip
        {1e20, "100000000000000000000"}, {1e-7, "0.0000001"},                              // never an exponent
    };
    for (const auto& c : cases) EXPECT_EQ(platform::shortest_decimal(c.value), c.text);
}
