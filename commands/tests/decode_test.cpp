/*
 * Checks the numeric readers at the edges of their ranges and pins their exact error texts.
 */
#include <gtest/gtest.h>

#include "commands/decode.hpp"

using namespace commands;
using platform::json;

TEST(Decode, UnsignedRanges) {
    // 4294967295 is 2^32 - 1, the largest u32; one more must fail rather than wrap to 0.
    EXPECT_EQ(read_u32(json(4294967295LL)).value(), 4294967295u);
    EXPECT_EQ(read_u32(json(0)).value(), 0u);
    EXPECT_EQ(read_u32(json(4294967296LL)).error(), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(read_u32(json(-1)).error(), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_u64(json(-5)).error(), "invalid value: integer `-5`, expected u64");
    EXPECT_EQ(read_f64(json(12)).value(), 12.0);
    EXPECT_EQ(read_i32(json("1")).error(), "invalid type: string \"1\", expected i32");
}
