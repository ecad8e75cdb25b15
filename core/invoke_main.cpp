// tavik-invoke NAME 'JSON': runs one command headless through the application's dispatcher with
// the same shared state, and prints the reply as JSON, or "error: TEXT" with exit status 1.
// tavik-invoke --catalogue: prints the command catalogue as JSON (see commands/catalogue_json.hpp).
// tavik-invoke --stdio: a bridge for tests. Reads one request {id, name, args} per line of standard
// input and writes {id, ok, value | error} lines as the commands finish (in any order), and an
// {event, payload} line for every event the core emits. Inline commands run on the reading thread,
// as they run on the shell's main thread. Ends once standard input closes and every reply in
// flight is written.
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>

#include "commands/catalogue_json.hpp"
#include "core/diagnostics.hpp"
#include "core/dispatcher.hpp"
#include "core/handlers.hpp"
#include "core/left_work.hpp"
#include "core/setup.hpp"
#include "desktop/pending_open.hpp"
#include "platform/app.hpp"
#include "platform/env.hpp"
#include "platform/runtime.hpp"

namespace {
using platform::json;

// Whole lines to standard output, one writer at a time; counts the requests still to answer.
class LineWriter {
public:
    void write(const std::string& line) {
        std::lock_guard lk(mu_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void started() {
        std::lock_guard lk(mu_);
        ++in_flight_;
    }
    void answered(const std::string& line) {
        write(line);
        std::lock_guard lk(mu_);
        if (--in_flight_ == 0) idle_.notify_all();
    }
    void wait_until_idle() {
        std::unique_lock lk(mu_);
        idle_.wait(lk, [this] { return in_flight_ == 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable idle_;
    size_t in_flight_ = 0;
};

// The reply value keeps its declared key order, so the line is put together from its dumps.
std::string reply_line(const json& id, const Result<commands::Reply>& reply) {
    std::string line = "{\"id\":" + platform::dump_json(id);
    if (reply) return line + ",\"ok\":true,\"value\":" + platform::dump_json(*reply) + "}";
    return line + ",\"ok\":false,\"error\":" + platform::dump_json(json(reply.error())) + "}";
}

int serve_stdio(core::Dispatcher& dispatcher, platform::App& app) {
    static LineWriter out;
    app.set_event_sink([](const std::string& event, const json& payload) {
        out.write(platform::dump_json(json{{"event", event}, {"payload", payload}}));
    });
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto request = platform::parse_json(text);
        json id = request && request->is_object() ? request->value("id", json(nullptr)) : json(nullptr);
        out.started();
        if (!request || !request->is_object() || !request->contains("name") || !(*request)["name"].is_string()) {
            std::string why = request ? "expected an object with a text `name`" : request.error();
            out.answered(reply_line(id, fail("invalid request line: " + why)));
            continue;
        }
        std::string name = (*request)["name"];
        commands::Payload args = request->value("args", json::object());
        auto reply = [id](Result<commands::Reply> r) { out.answered(reply_line(id, r)); };
        if (!dispatcher.dispatch(name, std::move(args), reply)) reply(fail(core::command_not_found_text(name)));
    }
    out.wait_until_idle();
    // Background work (threads of the runtime) is not awaited; acknowledged diagnostics are.
    core::close_diagnostics_writers(app);
    _exit(0);
}

int run_once(core::Dispatcher& dispatcher, platform::App& app, const char* name, const char* argument) {
    commands::Payload payload = json::object();
    if (argument) {
        auto parsed = platform::parse_json(argument);
        if (!parsed) {
            std::printf("error: invalid JSON argument: %s\n", parsed.error().c_str());
            return 1;
        }
        payload = std::move(*parsed);
    }
    std::promise<Result<commands::Reply>> done;
    auto fut = done.get_future();
    bool known = dispatcher.dispatch(name, std::move(payload), [&done](Result<commands::Reply> r) {
        done.set_value(std::move(r));
    });
    Result<commands::Reply> reply = known ? fut.get() : fail(core::command_not_found_text(name));
    if (reply) std::printf("%s\n", platform::dump_json(*reply).c_str());
    else std::printf("error: %s\n", reply.error().c_str());
    std::fflush(stdout);
    // Background work (threads of the runtime) is not awaited; acknowledged diagnostics are.
    core::close_diagnostics_writers(app);
    _exit(reply ? 0 : 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tavik-invoke NAME ['JSON'] | --catalogue | --stdio\n");
        return 2;
    }
    std::string_view first = argv[1];
    if (argc == 2 && first == "--catalogue") {
        std::printf("%s\n", platform::dump_json(commands::catalogue_json()).c_str());
        return 0;
    }
    platform::set_command_line(argc, argv);
    static platform::Runtime runtime;
    static platform::App app(runtime);
    app.manage(std::make_shared<desktop::PendingOpenTavikPaths>());
    app.manage(std::make_shared<desktop::PendingOpenTrmPaths>());
    core::register_core_state(app);
    core::clear_left_work();
    static core::Dispatcher dispatcher(app, core::build_handler_table());
    if (argc == 2 && first == "--stdio") return serve_stdio(dispatcher, app);
    return run_once(dispatcher, app, argv[1], argc == 3 ? argv[2] : nullptr);
}
