// The hook module of this build: `make test` builds with test hooks, and then each variable is
// read (set and not empty); the build `make run` starts ignores them (test_hooks_off).
#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/test_hooks_required.hpp"

TEST(TestHooks, ReadOnlyInABuildWithHooks) {
    ASSERT_TRUE(testing_support::built_with_test_hooks());
    for (auto hook : platform::kTestHooks) {
        const char* name = platform::test_hook_variable(hook);
        {
            testing_support::ScopedEnv set(name, "value");
            EXPECT_EQ(platform::test_hook(hook), std::optional<std::string>("value")) << name;
        }
        testing_support::ScopedEnv empty(name, "");
        EXPECT_EQ(platform::test_hook(hook), std::nullopt) << name << ": empty is unset";
    }
}
