#pragma once
// Test support: a private HOME per test, and the application's dispatcher driven synchronously.
#include <memory>
#include <optional>
#include <string>

#include "core/dispatcher.hpp"
#include "platform/json.hpp"
#include "tests/support/scoped_env.hpp"

namespace testing_support {
// Points HOME (and the XDG folders) at a fresh temporary folder for its lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    ScopedEnv home_, data_home_, config_home_;
};

// A fresh folder under the system temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The application as the shell would see it, without a window: runtime, shared state, dispatcher.
// Events emitted by the core are recorded.
class Harness {
public:
    Harness();
    ~Harness();

    // Sends one command and waits for its reply. "Command X not found" for unknown names.
    Result<platform::json> invoke(const std::string& name, const platform::json& args = platform::json::object());
    Result<platform::json> invoke_raw_bytes(const std::string& name);
    // The reply as sent to the page, with its key order (typed records in declared order).
    Result<commands::Reply> invoke_ordered(const std::string& name, const platform::json& args = platform::json::object());

    platform::App& app();
    core::Dispatcher& dispatcher();
    // Events seen so far (name, payload), in order.
    std::vector<std::pair<std::string, platform::json>> events() const;
    // Waits up to timeout_ms for an event of that name; true when seen.
    bool wait_for_event(const std::string& name, int timeout_ms);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs a command line of the test's own making through the shell; its standard output, or nullopt
// when it cannot start or exits unsuccessfully.
std::optional<std::string> command_output(const std::string& command_line);

// Path of a built program or generated file under the build tree (TAVIK_BUILD_DIR).
std::string build_path(const std::string& relative);
std::string source_path(const std::string& relative);
}  // namespace testing_support
