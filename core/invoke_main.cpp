// tavik-invoke NAME 'JSON': runs one command headless through the application's dispatcher with
// the same shared state, and prints the reply as JSON, or "error: TEXT" with exit status 1.
// tavik-invoke --catalogue: prints the command catalogue as JSON (see commands/catalogue_json.hpp).
#include <cstdio>
#include <future>
#include <iostream>
#include <unistd.h>

#include "commands/catalogue_json.hpp"
#include "core/dispatcher.hpp"
#include "core/handlers.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "platform/env.hpp"
#include "platform/runtime.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tavik-invoke NAME ['JSON'] | --catalogue\n");
        return 2;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--catalogue") {
        std::printf("%s\n", platform::dump_json(commands::catalogue_json()).c_str());
        return 0;
    }
    platform::set_command_line(argc, argv);
    static platform::Runtime runtime;
    static platform::App app(runtime);
    app.manage(std::make_shared<desktop::PendingOpenTavikPaths>());
    app.manage(std::make_shared<desktop::PendingOpenTrmPaths>());
    core::register_core_state(app);
    static core::Dispatcher dispatcher(app, core::build_handler_table());

    commands::Payload payload = platform::json::object();
    if (argc == 3) {
        auto parsed = platform::parse_json(argv[2]);
        if (!parsed) {
            std::printf("error: invalid JSON argument: %s\n", parsed.error().c_str());
            return 1;
        }
        payload = std::move(*parsed);
    }
    std::promise<Result<commands::Reply>> done;
    auto fut = done.get_future();
    bool known = dispatcher.dispatch(argv[1], std::move(payload), [&done](Result<commands::Reply> r) {
        done.set_value(std::move(r));
    });
    Result<commands::Reply> reply = known ? fut.get() : fail(core::command_not_found_text(argv[1]));
    if (reply) std::printf("%s\n", platform::dump_json(*reply).c_str());
    else std::printf("error: %s\n", reply.error().c_str());
    std::fflush(stdout);
    // Background work (threads of the runtime) is not awaited.
    _exit(reply ? 0 : 1);
}
