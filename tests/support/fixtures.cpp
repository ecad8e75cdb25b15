/*
 * Runs the fixture script once per process, when the folder is first asked for, and builds paths
 * below it. A failure is reported to the test that asked first; later callers get the same path
 * with no second attempt.
 */
#include "tests/support/fixtures.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/process.hpp"
#include "tests/support/test_env.hpp"

namespace testing_support {
const std::string& fixtures_dir() {
    static std::string dir;
    static std::once_flag once;
    std::call_once(once, [] {
        dir = build_path("fixtures");
        platform::Command make("/bin/bash");  // tests may have replaced PATH
        make.args({source_path("tests/fixtures/make-fixtures.sh"), dir});
        auto run = make.output();
        if (!run) ADD_FAILURE() << "make-fixtures.sh: " << run.error();
        else if (!run->status.success()) ADD_FAILURE() << "make-fixtures.sh failed: " << run->stderr_bytes;
    });
    return dir;
}

std::string fixture(const std::string& name) { return fixtures_dir() + "/" + name; }
}  // namespace testing_support
