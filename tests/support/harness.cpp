#include "tests/support/harness.hpp"

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>

#include "core/handlers.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "platform/runtime.hpp"

namespace testing_support {
namespace fs = std::filesystem;

namespace {
std::string make_temp_dir(const char* prefix) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    char* p = mkdtemp(tmpl.data());
    if (!p) std::abort();
    return p;
}
}  // namespace

TempHome::TempHome()
    : path_(make_temp_dir("tavik_test_home_")),
      home_("HOME", path_),
      data_home_("XDG_DATA_HOME", path_ + "/.local/share"),
      config_home_("XDG_CONFIG_HOME", path_ + "/.config") {}

// The variables are restored after the folder is gone (members outlive the destructor's body).
TempHome::~TempHome() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TempDir::TempDir() : path_(make_temp_dir("tavik_test_")) {}
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

struct Harness::Impl {
    platform::Runtime runtime;
    platform::App app{runtime};
    std::unique_ptr<core::Dispatcher> dispatcher;
    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<std::string, platform::json>> events;
};

Harness::Harness() : impl_(std::make_unique<Impl>()) {
    impl_->app.set_event_sink([this](const std::string& name, const nlohmann::json& payload) {
        std::lock_guard lk(impl_->mu);
        impl_->events.emplace_back(name, payload);
        impl_->cv.notify_all();
    });
    impl_->app.manage(std::make_shared<desktop::PendingOpenTavikPaths>());
    impl_->app.manage(std::make_shared<desktop::PendingOpenTrmPaths>());
    core::register_core_state(impl_->app);
    impl_->dispatcher = std::make_unique<core::Dispatcher>(impl_->app, core::build_handler_table());
}

Harness::~Harness() { impl_->app.set_event_sink(nullptr); }

platform::App& Harness::app() { return impl_->app; }
core::Dispatcher& Harness::dispatcher() { return *impl_->dispatcher; }

static Result<commands::Reply> send(core::Dispatcher& d, const std::string& name, commands::Payload payload) {
    auto done = std::make_shared<std::promise<Result<commands::Reply>>>();
    auto fut = done->get_future();
    bool known = d.dispatch(name, std::move(payload), [done](Result<commands::Reply> r) { done->set_value(std::move(r)); });
    if (!known) return fail(core::command_not_found_text(name));
    return fut.get();
}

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

Result<platform::json> Harness::invoke_raw_bytes(const std::string& name) {
    return sorted(send(*impl_->dispatcher, name, std::nullopt));
}

std::vector<std::pair<std::string, platform::json>> Harness::events() const {
    std::lock_guard lk(impl_->mu);
    return impl_->events;
}

bool Harness::wait_for_event(const std::string& name, int timeout_ms) {
    std::unique_lock lk(impl_->mu);
    return impl_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] {
        for (auto& e : impl_->events)
            if (e.first == name) return true;
        return false;
    });
}

std::optional<std::string> command_output(const std::string& command_line) {
    FILE* pipe = popen(command_line.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

std::string build_path(const std::string& relative) {
    const char* b = std::getenv("TAVIK_BUILD_DIR");
    return (fs::path(b ? b : ".") / relative).string();
}
std::string source_path(const std::string& relative) {
    // ctest sets only the first variable of a test's environment list; the folder built in stands in.
    const char* s = std::getenv("TAVIK_SOURCE_DIR");
    return (fs::path(s ? s : TAVIK_SOURCE_DIR_BUILT_IN) / relative).string();
}
}  // namespace testing_support
