// The hook module as a build without TAVIK_TEST_HOOKS compiles it (the build `make run` starts):
// every hook variable set, none of them read.
#include <gtest/gtest.h>

#include <list>

#include "platform/test_hooks.hpp"
#include "tests/support/scoped_env.hpp"

TEST(TestHooksOff, EveryVariableIsIgnored) {
    EXPECT_FALSE(platform::test_hooks_enabled());
    std::list<testing_support::ScopedEnv> set;
    for (auto hook : platform::kTestHooks) set.emplace_back(platform::test_hook_variable(hook), "/tmp/replaced-by-a-test");
    for (auto hook : platform::kTestHooks) EXPECT_EQ(platform::test_hook(hook), std::nullopt) << platform::test_hook_variable(hook);
}
