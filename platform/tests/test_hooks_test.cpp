// The hook module of this build: `make test` builds with test hooks, and then each variable is
// read (set and not empty); the build `make run` starts ignores them (test_hooks_off).
#include <gtest/gtest.h>

#include "platform/test_hooks.hpp"
#include "tests/support/scoped_env.hpp"

TEST(TestHooks, ReadOnlyInABuildWithHooks) {
    if (!platform::test_hooks_enabled()) GTEST_SKIP() << "this build has no test hooks (TAVIK_TEST_HOOKS=OFF)";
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
