#pragma once
// The application handle handed to command handlers: shared state looked up by name, event
// emission to every page, the runtime, and (when a shell is present) window operations.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform {
class Runtime;

// What a shell offers the core about its windows. Absent in headless runs.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool has_window(std::string_view label) = 0;
    virtual void show(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual void maximize(std::string_view label) = 0;
    virtual void unminimize(std::string_view label) = 0;
    // Opens a window showing `route` of the interface, or focuses the one with that label.
    virtual Status open_or_focus(std::string_view label, std::string_view title, std::string_view route) = 0;
};

using EventSink = std::function<void(const std::string& event, const nlohmann::json& payload)>;
using WindowEventSink = std::function<void(const std::string& window, const std::string& event, const nlohmann::json& payload)>;
using ExitHandler = std::function<void(int code)>;

class App {
public:
    explicit App(Runtime& runtime);

    Runtime& runtime() { return runtime_; }

    // Emits an event from any thread; the sink (the shell, or a test) delivers it.
    void emit(std::string_view event, const nlohmann::json& payload);
    void set_event_sink(EventSink sink);
    // Emits an event to the pages of one window (by its label), through the window sink; without
    // one (a single client, as in headless runs) it goes where every event goes.
    void emit_to(std::string_view window, std::string_view event, const nlohmann::json& payload);
    void set_window_event_sink(WindowEventSink sink);

    // Asks whoever runs the event loop (the shell, or a test) to end the application with `code`,
    // after the events emitted before it. Without a handler (headless runs) nothing happens.
    void request_exit(int code);
    void set_exit_handler(ExitHandler handler);

    WindowHost* windows() { return windows_; }
    void set_window_host(WindowHost* host) { windows_ = host; }

    // Shared state registered once, looked up by its type name for the rest of the process.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        manage_erased(T::kStateName, std::static_pointer_cast<void>(std::move(value)));
    }
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(find_erased(T::kStateName));
    }
    bool has_state(std::string_view type_name) const { return find_erased(type_name) != nullptr; }

private:
    void manage_erased(std::string_view name, std::shared_ptr<void> value);
    std::shared_ptr<void> find_erased(std::string_view name) const;

    Runtime& runtime_;
    mutable std::mutex mu_;
    std::map<std::string, std::shared_ptr<void>, std::less<>> states_;
    EventSink sink_;
    WindowEventSink window_sink_;
    ExitHandler exit_;
    WindowHost* windows_ = nullptr;
};
}  // namespace platform
