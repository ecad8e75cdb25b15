#pragma once
// The application's dispatcher driven synchronously, for tests of commands (on core/).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dispatcher.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"

namespace testing_support {
// The application as the shell would see it, without a window: runtime, shared state, dispatcher.
// Events emitted by the core are recorded. It runs in the test's TempHome, or in one of its own
// when the test made none, and on destruction waits for the blocking work it started (the setup
// hook's file-association task, say), so nothing of it outlives that HOME.
class Harness {
public:
    Harness();
    ~Harness();

    // Sends one command and waits for its reply. "Command X not found" for unknown names.
    Result<platform::json> invoke(const std::string& name, const platform::json& args = platform::json::object());
    // As sent by a page of the window with that label.
    Result<platform::json> invoke_from(const std::string& window, const std::string& name, const platform::json& args);
    Result<platform::json> invoke_raw_bytes(const std::string& name);
    // The reply as sent to the page, with its key order (typed records in declared order).
    Result<commands::Reply> invoke_ordered(const std::string& name, const platform::json& args = platform::json::object());

    platform::App& app();
    core::Dispatcher& dispatcher();
    // Events seen so far (name, payload), in order, whether for every window or for one.
    std::vector<std::pair<std::string, platform::json>> events() const;
    // The events emitted to the window with that label alone, in order.
    std::vector<std::pair<std::string, platform::json>> events_to(const std::string& window) const;
    // Waits up to timeout_ms for an event of that name; true when seen.
    bool wait_for_event(const std::string& name, int timeout_ms);

    // The exit the core requested, if any: its code and how many events had been emitted by then.
    struct ExitRequest {
        int code;
        size_t after_events;
    };
    std::optional<ExitRequest> exit_request() const;

private:
    void record(const std::string& window, const std::string& name, const platform::json& payload);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
}  // namespace testing_support
