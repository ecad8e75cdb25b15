// Version texts and the skip switch of the update check.
#include <gtest/gtest.h>

#include "online/version_check.hpp"
#include "tests/support/scoped_env.hpp"

namespace {
// Each row is compared with 2.3.7. As text "2.10.0" would sort before it, which is what the first
// row guards against.
TEST(VersionCheck, Newer) {
    struct Case { const char* latest; bool newer; };
    const Case cases[] = {
        {"2.10.0", true},        // numbers, not text
        {"2.3.7.1", false},      // pieces after the third are ignored
        {"2.3.7-hotfix", false}, // the suffix is cut before comparing
        {"2.3.8", true},
        {"2.3.6", false},
        {"2.4", true},           // no triple: any other text is newer
        {"nightly", true},
        {"2.3.7", false},
        {"+2.+3.+8", true},      // a single "+" before each number is allowed
    };
    for (const auto& c : cases) EXPECT_EQ(online::is_version_newer(c.latest, "2.3.7"), c.newer) << c.latest;
}

// White space is dropped around the whole version but not inside it, so " 1.2.3 " is read and "2.
// 4.0" is refused.
TEST(VersionCheck, Parts) {
    using Triple = std::optional<std::array<std::uint32_t, 3>>;
    struct Case { const char* text; Triple parts; };
    const Case cases[] = {
        {"2.4.0-beta.1", std::array<std::uint32_t, 3>{2, 4, 0}},
        {"2.3.7.9", std::array<std::uint32_t, 3>{2, 3, 7}},
        {" 1.2.3 ", std::array<std::uint32_t, 3>{1, 2, 3}},
        {"2.4", std::nullopt},
        {"2. 4.0", std::nullopt},
        {"2.4.x", std::nullopt},
        {"v2.4.0", std::nullopt},
        {"4294967296.0.0", std::nullopt},  // beyond 32 bits
        {"1.2.++3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(online::parse_version_parts(c.text), c.parts) << c.text;
}

// "v v2" keeps its inner space and second v: the text is trimmed once, before the letters are
// removed, and the removal stops at the first other character.
TEST(VersionCheck, NormalizedTags) {
    struct Case { const char* tag; const char* version; };
    const Case cases[] = {
        {"vV2.0", "2.0"}, {"  v2.4.0-beta.1 ", "2.4.0-beta.1"}, {"v v2", " v2"}, {"2.3.7", "2.3.7"}, {"vvv", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(online::normalize_version_tag(c.tag), c.version) << c.tag;
}

// Only an empty or blank value, "0" and "false" leave the check on. Words such as "no" and "off"
// therefore skip it.
TEST(VersionCheck, SkipSwitch) {
    struct Case { std::optional<std::string> value; bool skip; };
    const Case cases[] = {
        {std::nullopt, false}, {"", false}, {"  ", false}, {"0", false}, {" FALSE ", false}, {"fAlSe", false},
        {"1", true}, {"yes", true}, {"no", true}, {"off", true},
    };
    for (const auto& c : cases) {
        // The object needs a name: an unnamed one would be destroyed before the next line reads
        // the variable.
        testing_support::ScopedEnv skip("TAVIK_SKIP_UPDATE_CHECK", c.value);
        EXPECT_EQ(online::should_skip_update_check(), c.skip) << c.value.value_or("(unset)");
    }
}
}  // namespace
