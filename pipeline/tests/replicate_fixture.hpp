#pragma once
// A private HOME, the fake service as the configured address, its token as the user's, and the
// application's dispatcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/log.hpp"
#include "tests/fakes/fake_replicate.hpp"
#include "tests/fakes/scoped_env.hpp"
#include "tests/support/harness.hpp"

namespace replicate_tests {
using platform::json;

struct ReplicateSetup {
    testing_support::TempHome home;
    fakes::FakeReplicate fake;
    fakes::ScopedEnv base{"REPLICATE_API_BASE_URL", fake.base_url()};
    fakes::ScopedEnv token{"REPLICATE_API_TOKEN", std::string(fakes::FakeReplicate::kToken)};
    fakes::ScopedEnv hf{"HF_TOKEN", std::nullopt};
    testing_support::Harness h;
};

inline std::string error_of(const Result<json>& r) { return r ? "ok: " + platform::dump_json(*r) : r.error(); }

// Log lines go to this file from the first call on (the log sink lives for the whole process).
inline const std::string& log_file() {
    struct LogFile {
        std::string path = ::testing::TempDir() + "tavik_pipeline_test_" + std::to_string(::getpid()) + ".log";
        LogFile() { platform::log::install(platform::log::Level::Info, path); }
        ~LogFile() { std::remove(path.c_str()); }
    };
    static const LogFile file;
    return file.path;
}

inline std::string log_text() {
    std::ifstream in(log_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace replicate_tests
