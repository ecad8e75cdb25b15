/*
 * Takes the process from its command line to its exit code. Paths to open are collected first and
 * left with the app as pending lists, then the dispatcher is built over the same app. In a build
 * with the shell, window calls go either to a plugin or to the dispatcher, and the shell's loop
 * holds this thread until it ends; without it, the state is built and the process returns 0.
 */
#include "core/run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/app_context.hpp"
#include "core/dispatcher.hpp"
#include "core/handlers.hpp"
#include "core/open_args.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "package/document_sync.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/runtime.hpp"
#ifdef TAVIK_WITH_SHELL
#include "platform/shell/fs_plugin.hpp"
#include "platform/shell/notification_plugin.hpp"
#include "platform/shell/shell.hpp"
#endif

namespace core {
namespace {
// Development builds only: a .env beside the sources may set variables the environment lacks.
void load_development_env() {
#ifdef TAVIK_DEV_ENV_PATH
    const std::string path = TAVIK_DEV_ENV_PATH;
    std::error_code ec;
    // A missing file is the normal case and passes in silence; the error code keeps the test from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    if (auto r = platform::load_dotenv(path); r) platform::log::info(platform::log::tags::kEnv, "loaded " + path);
    else platform::log::warn(platform::log::tags::kEnv, "failed to load " + path + ": " + r.error());
#endif
}

// How long a closed window waits for running document syncs before the process ends.
constexpr std::chrono::seconds kSyncSettleOnClose{10};

template <class List>
std::shared_ptr<List> pending_list(std::vector<std::string> paths) {
    auto list = std::make_shared<List>();
    list->paths = std::move(paths);
    return list;
}
}  // namespace

#ifdef TAVIK_WITH_SHELL
namespace {
platform::shell::ShellOptions shell_options(const AppContext& context) {
    platform::shell::ShellOptions o;
    o.identity = {context.product_name, context.identifier};
    const WindowConfig& w = context.main_window;
    o.main_window = {w.label, w.title, "/", w.width, w.height, w.min_width, w.min_height, w.visible};
    o.assets = context.assets;
    o.entry_policy = context.entry_policy;
    const auto& argv = platform::command_line();
    // Only the exact argument counts; "--automation=1" does not switch it on.
    o.automation = std::find(argv.begin(), argv.end(), "--automation") != argv.end();
    return o;
}
}  // namespace
#endif

int run(int argc, char** argv) {
    // Has to come first: the path lists below and shell_options both read the stored command line.
    platform::set_command_line(argc, argv);
    load_development_env();
    const auto& argv_list = platform::command_line();
    auto tavik_paths = collect_open_paths(argv_list, ".tavik");
    auto trm_paths = collect_open_paths(argv_list, ".trm");

    // Static, so that the lambdas below can use these objects without capturing them and they last
    // beyond this function. They are destroyed in reverse order at exit, each one before those it
    // was built on.
    static platform::Runtime runtime;
    static platform::App app(runtime);
#ifdef TAVIK_WITH_SHELL
    static platform::shell::Shell shell(app);
    shell.add_plugin(platform::shell::fs_plugin());
    shell.add_plugin(platform::shell::notification_plugin());
#endif
    app.manage(pending_list<desktop::PendingOpenTavikPaths>(std::move(tavik_paths)));
    app.manage(pending_list<desktop::PendingOpenTrmPaths>(std::move(trm_paths)));
    static Dispatcher dispatcher(app, build_handler_table());
#ifdef TAVIK_WITH_SHELL
    shell.set_setup_hook([] { return setup_app(app); });
    shell.set_command_handler([](const std::string& name, Payload args, platform::shell::Reply reply, const std::string& window) {
        // A name such as "plugin:fs|read" is not in the command catalogue and goes to the shell's
        // plugins; absent arguments become an empty object.
        if (name.starts_with("plugin:")) {
            reply(shell.call_plugin(name, args.value_or(platform::json::object())));
            return;
        }
        // `reply` is passed on without a move because it is still needed here when the dispatcher
        // does not know the name.
        if (!dispatcher.dispatch(name, std::move(args), reply, window)) reply(fail(command_not_found_text(name)));
    });
#endif

    AppContext context = build_app_context_on_large_stack();
#ifdef TAVIK_WITH_SHELL
    // Without a window there is nothing to run. abort() ends the process without running
    // destructors.
    if (auto built = shell.build(shell_options(context)); !built) {
        std::fprintf(stderr, "error while building the application: %s\n", built.error().c_str());
        std::abort();
    }
    const int code = shell.run();
    // The last window is closed; edits it flushed may still be writing their packages.
    if (!tavik_document::wait_for_tavik_syncs_to_settle(kSyncSettleOnClose))
        platform::log::warn(platform::log::tags::kShell, "exiting while a document sync is still running");
    return code;
#else
    // Without the shell there is no loop to hand over to: the state is built and the process ends.
    (void)context;
    return 0;
#endif
}
}  // namespace core
