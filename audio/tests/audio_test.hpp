#pragma once
// What the audio command tests share: the measuring helpers, generated fixtures, fake programs,
// the harness, and the names they all use.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/tests/audio_checks.hpp"
#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace audio_testing {
namespace fs = std::filesystem;
using platform::json;
using testing_support::FakePrograms;
using testing_support::fixture;
}  // namespace audio_testing
