#pragma once
// The generated audio fixtures (see tests/fixtures/make-fixtures.sh for the list of files).
#include <string>

namespace testing_support {
// Generates the fixtures into the build tree on first use (quick when they are up to date) and
// returns their folder. The test fails when they cannot be made.
const std::string& fixtures_dir();
// fixtures_dir() + "/" + name.
std::string fixture(const std::string& name);
}  // namespace testing_support
