/*
 * Builds the application core without a window and turns its callback-based dispatcher into
 * blocking calls. The invoke functions all go through send(), which waits for the reply callback,
 * while emitted events pass through record() into lists that tests copy or wait on under one
 * mutex. Sinks and shared state are in place before the dispatcher is made.
 */
#include "tests/support/harness.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "core/handlers.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "platform/runtime.hpp"

namespace testing_support {
struct Harness::Impl {
    std::optional<TempHome> own_home;  // first in, last out: it outlives the runtime's work
    platform::Runtime runtime;
    platform::App app{runtime};
    std::unique_ptr<core::Dispatcher> dispatcher;
    mutable std::mutex mu;
    std::condition_variable cv;
    // Guarded by mu, like the two fields below. Entry i here and entry i of event_windows describe
    // the same event, so both must grow together.
    std::vector<std::pair<std::string, platform::json>> events;
    std::vector<std::string> event_windows;  // per event: the window it was for, empty for every one
    std::optional<ExitRequest> exit;
};

Harness::Harness() : impl_(std::make_unique<Impl>()) {
    if (!TempHome::active()) impl_->own_home.emplace();
    // An event for every window is stored with an empty label, so events_to() leaves it out when
    // asked for a named window.
    impl_->app.set_event_sink([this](const std::string& name, const nlohmann::json& payload) { record("", name, payload); });
    impl_->app.set_window_event_sink([this](const std::string& window, const std::string& name, const nlohmann::json& payload) {
        record(window, name, payload);
    });
    impl_->app.set_exit_handler([this](int code) {
        std::lock_guard lk(impl_->mu);
        // The count marks a position in events: after two events it is 2, so events()[2] and later
        // came after the request. A second request replaces the first.
        impl_->exit = ExitRequest{code, impl_->events.size()};
    });
    impl_->app.manage(std::make_shared<desktop::PendingOpenTavikPaths>());
    impl_->app.manage(std::make_shared<desktop::PendingOpenTrmPaths>());
    core::register_core_state(impl_->app);
    impl_->dispatcher = std::make_unique<core::Dispatcher>(impl_->app, core::build_handler_table());
}

void Harness::record(const std::string& window, const std::string& name, const platform::json& payload) {
    std::lock_guard lk(impl_->mu);
    impl_->events.emplace_back(name, payload);
    impl_->event_windows.push_back(window);
    impl_->cv.notify_all();
}

Harness::~Harness() {
    // This comes first because work still running may emit events, and the sinks call back into
    // this object.
    impl_->runtime.wait_for_blocking_work();
    impl_->app.set_window_event_sink(nullptr);
    impl_->app.set_event_sink(nullptr);
    impl_->app.set_exit_handler(nullptr);
}

platform::App& Harness::app() { return impl_->app; }
core::Dispatcher& Harness::dispatcher() { return *impl_->dispatcher; }

static Result<commands::Reply> send(core::Dispatcher& d, const std::string& name, commands::Payload payload,
                                    std::string window = {}) {
    // Shared ownership keeps the promise alive for as long as the callback exists, whichever of
    // the callback and send() finishes last.
    auto done = std::make_shared<std::promise<Result<commands::Reply>>>();
    auto fut = done->get_future();
    bool known = d.dispatch(name, std::move(payload), [done](Result<commands::Reply> r) { done->set_value(std::move(r)); },
                            std::move(window));
    // Nothing would fulfil the promise for an unknown name, so this returns before the wait. For a
    // known one the wait has no time limit.
    if (!known) return fail(core::command_not_found_text(name));
    return fut.get();
}

// Converting to platform::json gives up the reply's own key order; invoke_ordered() skips this
// step to keep it.
static Result<platform::json> sorted(Result<commands::Reply> r) {
    if (!r) return fail(r.error());
    return platform::json(*r);
}

Result<commands::Reply> Harness::invoke_ordered(const std::string& name, const platform::json& args) {
    return send(*impl_->dispatcher, name, args);
}

Result<platform::json> Harness::invoke(const std::string& name, const platform::json& args) {
    return sorted(send(*impl_->dispatcher, name, args));
}

Result<platform::json> Harness::invoke_from(const std::string& window, const std::string& name, const platform::json& args) {
    return sorted(send(*impl_->dispatcher, name, args, window));
}

Result<platform::json> Harness::invoke_raw_bytes(const std::string& name) {
    // The payload holds no JSON at all, unlike the empty object that invoke() sends by default.
    return sorted(send(*impl_->dispatcher, name, std::nullopt));
}

std::vector<std::pair<std::string, platform::json>> Harness::events() const {
    std::lock_guard lk(impl_->mu);
    return impl_->events;
}

std::vector<std::pair<std::string, platform::json>> Harness::events_to(const std::string& window) const {
    std::lock_guard lk(impl_->mu);
    std::vector<std::pair<std::string, platform::json>> out;
    for (std::size_t i = 0; i < impl_->events.size(); ++i)
        if (impl_->event_windows[i] == window) out.push_back(impl_->events[i]);
    return out;
}

bool Harness::wait_for_event(const std::string& name, int timeout_ms) {
    std::unique_lock lk(impl_->mu);
    // The whole record is searched, so an event from before the call counts and returns at once.
    // The lock is released while waiting, which lets record() add events and wake this check.
    return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] {
        for (auto& e : impl_->events)
            if (e.first == name) return true;
        return false;
    });
}

std::optional<Harness::ExitRequest> Harness::exit_request() const {
    std::lock_guard lk(impl_->mu);
    return impl_->exit;
}
}  // namespace testing_support
