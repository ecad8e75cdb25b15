#pragma once
// For the tests that replace the trusted certificate authorities, the release key or GitHub's host
// through the test hooks (platform/test_hooks.hpp): in a build without hooks they could check
// nothing and would ask the real hosts, so their SetUp asserts this and they fail at once instead.
#include <gtest/gtest.h>

#include "platform/test_hooks.hpp"

namespace testing_support {
inline ::testing::AssertionResult built_with_test_hooks() {
    if (platform::test_hooks_enabled()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "this build has no test hooks: build it with TAVIK_TEST_HOOKS=ON (as make test does)";
}
}  // namespace testing_support
