/*
 * Keeps the application's replaceable callbacks and its shared state, keyed by name, behind one
 * mutex. Emitting an event or requesting exit copies the callback under the lock and calls the
 * copy after releasing it, so a callback may call back into App or replace itself without
 * deadlock. A copy already taken can still run after a setter has installed another.
 */
#include "platform/app.hpp"

#include <nlohmann/json.hpp>

namespace platform {
App::App(Runtime& runtime) : runtime_(runtime) {}

void App::emit(std::string_view event, const nlohmann::json& payload) {
    EventSink sink;
    {
        std::lock_guard lk(mu_);
        sink = sink_;
    }
    if (sink) sink(std::string(event), payload);
}

void App::set_event_sink(EventSink sink) {
    std::lock_guard lk(mu_);
    sink_ = std::move(sink);
}

void App::emit_to(std::string_view window, std::string_view event, const nlohmann::json& payload) {
    WindowEventSink targeted;
    {
        std::lock_guard lk(mu_);
        targeted = window_sink_;
    }
    // The lock must be released by now, because the fallback to emit takes the same non-recursive
    // mutex.
    if (targeted) targeted(std::string(window), std::string(event), payload);
    else emit(event, payload);
}

void App::set_window_event_sink(WindowEventSink sink) {
    std::lock_guard lk(mu_);
    window_sink_ = std::move(sink);
}

void App::request_exit(int code) {
    ExitHandler handler;
    {
        std::lock_guard lk(mu_);
        handler = exit_;
    }
    if (handler) handler(code);
}

void App::set_exit_handler(ExitHandler handler) {
    std::lock_guard lk(mu_);
    exit_ = std::move(handler);
}

void App::manage_erased(std::string_view name, std::shared_ptr<void> value) {
    std::lock_guard lk(mu_);
    // A second registration under the same name replaces the first.
    states_[std::string(name)] = std::move(value);
}

std::shared_ptr<void> App::find_erased(std::string_view name) const {
    std::lock_guard lk(mu_);
    auto it = states_.find(name);
    return it == states_.end() ? nullptr : it->second;
}
}  // namespace platform
