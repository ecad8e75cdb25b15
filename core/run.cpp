#include "core/run.hpp"

#include <filesystem>
#include <memory>

#include "core/app_context.hpp"
#include "core/dispatcher.hpp"
#include "core/handlers.hpp"
#include "core/open_args.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"

namespace core {
namespace {
// Development builds only: a .env beside the sources may set variables the environment lacks.
void load_development_env() {
#ifdef TAVIK_DEV_ENV_PATH
    const std::string path = TAVIK_DEV_ENV_PATH;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    if (auto r = platform::load_dotenv(path); r) platform::log::info("[tavik:env] loaded " + path);
    else platform::log::warn("[tavik:env] failed to load " + path + ": " + r.error());
#endif
}

template <class List>
std::shared_ptr<List> pending_list(std::vector<std::string> paths) {
    auto list = std::make_shared<List>();
    list->paths = std::move(paths);
    return list;
}
}  // namespace

int run(int argc, char** argv) {
    platform::set_command_line(argc, argv);
    load_development_env();
    const auto& argv_list = platform::command_line();
    auto tavik_paths = collect_open_paths(argv_list, ".tavik");
    auto trm_paths = collect_open_paths(argv_list, ".trm");

    static platform::Runtime runtime;
    static platform::App app(runtime);
    app.manage(pending_list<desktop::PendingOpenTavikPaths>(std::move(tavik_paths)));
    app.manage(pending_list<desktop::PendingOpenTrmPaths>(std::move(trm_paths)));
    static Dispatcher dispatcher(app, build_handler_table());

    AppContext context = build_app_context_on_large_stack();
    (void)context;
    // The desktop shell takes over the main thread here once it is built in.
    return 0;
}
}  // namespace core
