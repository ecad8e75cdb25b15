/*
 * Exercises RecordTable with a sample record that nests another. The first test checks that the
 * shape derived from the rows has the expected keys, kinds and defaults; the second sends a filled
 * record through to_json, text, decode_record and from_json and compares the reply text at both
 * ends. Both share the two function-local static tables, which are built on first use.
 */
#include <gtest/gtest.h>

#include "commands/record.hpp"

using namespace commands;
using platform::json;

namespace {
struct Inner {
    std::vector<std::string> names;
};
// Has one member for each field kind except TextList, which Inner supplies. flag and maybe_big
// start at true and 7 so that their defaults can be told apart from false and null.
struct Sample {
    std::string text;
    std::optional<std::string> note;
    bool flag = true;
    std::int32_t small = 0;
    std::int64_t big = 0;
    std::optional<std::int64_t> maybe_big = 7;
    double real = 0;
    std::optional<double> maybe_real;
    Inner inner;
    json any;
    std::optional<json> maybe_any;
};

const RecordTable<Inner>& inner_table() {
    static const RecordTable<Inner> t{"Inner", {field("names", &Inner::names, Presence::Required)}, 1, false};
    return t;
}

// The inner row keeps a reference to inner_table() and a pointer to its shape, so that table must
// outlive this one; its static is finished first and therefore destroyed last.
const RecordTable<Sample>& sample_table() {
    using P = Presence;
    static const RecordTable<Sample> t{"Sample",
                                       {
                                           field("text", &Sample::text, P::Required),
                                           field("note", &Sample::note, P::NoValue),
                                           field("flag", &Sample::flag, P::RecordDefault),
                                           field("small", &Sample::small, P::Required),
                                           field("big", &Sample::big, P::Required),
                                           field("maybeBig", &Sample::maybe_big, P::RecordDefault),
                                           field("real", &Sample::real, P::Required),
                                           field("maybeReal", &Sample::maybe_real, P::NoValue),
                                           field("inner", &Sample::inner, P::Required, inner_table()),
                                           field("any", &Sample::any, P::Required),
                                           field("maybeAny", &Sample::maybe_any, P::NoValue),
                                       },
                                       2, true};
    return t;
}
}  // namespace

TEST(RecordTable, ShapeFollowsTheTable) {
    const RecordShape& s = sample_table().shape();
    EXPECT_STREQ(s.name, "Sample");
    EXPECT_EQ(s.min_positional, 2u);
    EXPECT_TRUE(s.fills_positional);
    using K = FieldKind;
    const std::pair<const char*, K> expected[] = {
        {"text", K::Text}, {"note", K::OptText}, {"flag", K::Flag},           {"small", K::I32},
        {"big", K::I64},   {"maybeBig", K::OptI64}, {"real", K::Real},        {"maybeReal", K::OptReal},
        {"inner", K::Record}, {"any", K::Json}, {"maybeAny", K::OptJson},
    };
    ASSERT_EQ(s.fields.size(), std::size(expected));
    for (size_t i = 0; i < s.fields.size(); ++i) {
        EXPECT_STREQ(s.fields[i].key, expected[i].first);
        EXPECT_EQ(s.fields[i].kind, expected[i].second) << expected[i].first;
    }
    // Pointer identity shows that the nested shape is referred to, not copied.
    EXPECT_EQ(s.fields[8].record, &inner_table().shape());
    // Defaults are the reply form of a default-built record.
    EXPECT_EQ(s.defaults["flag"], true);
    EXPECT_EQ(s.defaults["maybeBig"], 7);
    // No Inner row uses RecordDefault, so the constructor leaves its defaults as the empty object.
    EXPECT_EQ(inner_table().shape().defaults, json::object());
}

TEST(RecordTable, ReplyFormDecodesBackToTheSameRecord) {
    Sample in;
    in.text = "t";
    in.note = "n";
    in.flag = false;
    in.small = -3;
    // 1 << 40 is 1099511627776, too large for 32 bits, so a narrowed read would show.
    in.big = 1LL << 40;
    // Differs from the default of 7: an explicit null has to survive decoding and not be refilled.
    in.maybe_big = std::nullopt;
    in.real = 1.5;
    in.maybe_real = 2.5;
    in.inner.names = {"a", "b"};
    in.any = json{{"k", 1}};
    const auto reply = sample_table().to_json(in);
    EXPECT_EQ(platform::dump_json(reply),
              R"({"text":"t","note":"n","flag":false,"small":-3,"big":1099511627776,"maybeBig":null,"real":1.5,)"
              R"("maybeReal":2.5,"inner":{"names":["a","b"]},"any":{"k":1},"maybeAny":null})");

    auto decoded = decode_record(json::parse(platform::dump_json(reply)), sample_table().shape());
    ASSERT_TRUE(decoded) << decoded.error();
    const Sample out = sample_table().from_json(*decoded);
    // The records are compared through their serialised text, as Sample defines no equality.
    EXPECT_EQ(platform::dump_json(sample_table().to_json(out)), platform::dump_json(reply));
}
