#include <gtest/gtest.h>

#include <cstdlib>

#include "online/merrow_base.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"
#include "tests/support/harness.hpp"

namespace {
void store_column(const char* url) {
    auto db = store::open_db();
    ASSERT_TRUE(db);
    ASSERT_TRUE(store::ensure_user_settings_table(*db));
    ASSERT_TRUE(store::write_merrow_base_url(*db, url ? std::optional<std::string>(url) : std::nullopt));
}
}  // namespace

TEST(MerrowBase, ResolutionOrder) {
    struct Case { const char* env; const char* column; std::string expected; const char* why; };
    const Case cases[] = {
        {nullptr, nullptr, TAVIK_MERROW_PRODUCTION_URL, "nothing set: the production address"},
        {"http://127.0.0.1:9000///", nullptr, "http://127.0.0.1:9000", "every trailing slash removed"},
        {"/", "https://own.example/", "https://own.example", "slashes only fall through to the column"},
        {"", nullptr, TAVIK_MERROW_PRODUCTION_URL, "empty value falls through"},
        {" https://a.example/ ", nullptr, " https://a.example/ ", "only slashes at the very end go"},
        {"https://env.example", "https://own.example", "https://env.example", "the environment wins"},
        {nullptr, "//", TAVIK_MERROW_PRODUCTION_URL, "a column of slashes falls through"},
    };
    for (const auto& c : cases) {
        testing_support::TempHome home;
        if (c.env) setenv("MERROW_BASE_URL", c.env, 1);
        else unsetenv("MERROW_BASE_URL");
        if (c.column) store_column(c.column);
        EXPECT_EQ(online::merrow_base(), c.expected) << c.why;
    }
    unsetenv("MERROW_BASE_URL");
}

TEST(MerrowBase, CommandAnswersTheAddress) {
    testing_support::TempHome home;
    unsetenv("MERROW_BASE_URL");
    testing_support::Harness h;
    EXPECT_EQ(*h.invoke("merrow_get_base_url"), platform::json(TAVIK_MERROW_PRODUCTION_URL));
}
