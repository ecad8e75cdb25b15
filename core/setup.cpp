/*
 * Prepares the application once its window exists and registers the state that commands share. The
 * setup hook shows the window early and does the remaining steps after it; the state has its own
 * function, so that runs without a window can have it too. A failure to install the log ends the
 * setup, while a failure to attach the menu is only logged.
 */
#include "core/setup.hpp"

#include <nlohmann/json.hpp>

#include "analysis/hooks.hpp"
#include "core/diagnostics.hpp"
#include "core/left_work.hpp"
#include "desktop/hooks.hpp"
#include "platform/golden_mode.hpp"
#include "jobs/hooks.hpp"
#include "online/hooks.hpp"
#include "pipeline/hooks.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "store/paths.hpp"

namespace core {
void register_core_state(platform::App& app) {
    start_work_notes();
    jobs::register_job_state(app);
    analysis::register_analysis_state(app);
    register_diagnostics_state(app);
}

namespace {
constexpr const char* kLogEvent = "log://log";

void show_main_window(platform::App& app) {
    platform::WindowHost* w = app.windows();
    // A run without windows has no host, and then there is nothing to show.
    if (!w || !w->has_window("main")) return;
    // A golden run keeps the window at its configured size instead of maximizing it, and the page
    // is told which request to carry out. With the variable unset, the path sent is empty.
    if (platform::is_golden_run()) {
        w->unminimize("main");
        w->show("main");
        w->focus("main");
        std::string request = platform::env_var("TAVIK_GOLDEN_REQUEST").value_or("");
        app.emit("golden-run-requested", nlohmann::json{{"requestPath", request}});
    } else {
        w->maximize("main");
        w->show("main");
        w->focus("main");
    }
}

// The level numbers of the pages' "log://log" event: 1 Trace, 2 Debug, 3 Info, 4 Warn, 5 Error.
int page_log_level(platform::log::Level level) {
    switch (level) {
        case platform::log::Level::Error: return 5;
        case platform::log::Level::Warn: return 4;
        case platform::log::Level::Info: return 3;
        case platform::log::Level::Debug: return 2;
    }
    // Reached only by a value outside the four cases, which then counts as Info. Nothing here
    // yields 1.
    return 3;
}

// With TAVIK_DEBUG set: the log file, and every line sent to the pages as "log://log", where the
// debug console collects it beside the interface's own lines.
Status install_log_plugin(platform::App& app) {
    if (!platform::env_var("TAVIK_DEBUG")) return {};
    std::string file;
    if (auto dir = store::tavik_logs_dir()) file = *dir + "/tavik.log";
    if (!platform::log::install(platform::log::Level::Info, file))
        return fail("failed to open the log file " + file);
    // The listener keeps a reference to the app, so the app has to live as long as lines may be
    // logged.
    platform::log::set_listener([&app](platform::log::Level level, std::string_view message) {
        app.emit(kLogEvent, nlohmann::json{{"level", page_log_level(level)}, {"message", message}});
    });
    return {};
}
}  // namespace

Status setup_app(platform::App& app) {
    store::tighten_data_permissions();
    clear_left_work();
    show_main_window(app);
    desktop::start_local_file_server(app);
    // An error returns from here, before the core state is registered.
    TRY_STATUS(install_log_plugin(app));
    pipeline::log_replicate_config_status();
    register_core_state(app);
    if (auto menu = desktop::build_and_attach_menu(app); !menu)
        platform::log::warn("failed to attach native menu: " + menu.error());
    // Runs on the blocking pool, so the main thread does not wait for the registration.
    app.runtime().spawn_blocking([] { desktop::self_register_file_associations(); });
    online::spawn_desktop_update_check(app);
    return {};
}
}  // namespace core
