/*
 * Checks how the cloud address is chosen: the environment variable first, then the stored column,
 * then the production address. Trailing slashes are stripped, and a value with nothing left is
 * passed over. Each case runs in a home of its own, so a column stored for one case cannot decide
 * the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "online/merrow_base.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/scoped_env.hpp"

namespace {
// An ASSERT here ends only this helper: the failure is recorded, but the calling test goes on.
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
        {nullptr, nullptr, online::merrow_production_url(), "nothing set: the production address"},
        {"http://127.0.0.1:9000///", nullptr, "http://127.0.0.1:9000", "every trailing slash removed"},
        {"/", "https://own.example/", "https://own.example", "slashes only fall through to the column"},
        {"", nullptr, online::merrow_production_url(), "empty value falls through"},
        {" https://a.example/ ", nullptr, " https://a.example/ ", "only slashes at the very end go"},
        {"https://env.example", "https://own.example", "https://env.example", "the environment wins"},
        {nullptr, "//", online::merrow_production_url(), "a column of slashes falls through"},
    };
    for (const auto& c : cases) {
        testing_support::TempHome home;
        // A null env means the variable is not set and a null column that nothing is stored,
        // unlike the empty text of the fourth case.
        testing_support::ScopedEnv base("MERROW_BASE_URL", c.env);
        if (c.column) store_column(c.column);
        EXPECT_EQ(online::merrow_base(), c.expected) << c.why;
    }
}

TEST(MerrowBase, CommandAnswersTheAddress) {
    testing_support::TempHome home;
    // Unset, so that an address from the surrounding environment cannot decide the answer.
    testing_support::ScopedEnv no_base("MERROW_BASE_URL", std::nullopt);
    testing_support::Harness h;
    EXPECT_EQ(*h.invoke("merrow_get_base_url"), platform::json(online::merrow_production_url()));
}
