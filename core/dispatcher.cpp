#include "core/dispatcher.hpp"

#include <exception>
#include <fmt/format.h>

#include "core/record_shapes.hpp"
#include "platform/runtime.hpp"

namespace core {
using namespace commands;

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Dispatcher::Dispatcher(platform::App& app, HandlerTable handlers)
    : app_(app), handlers_(std::move(handlers)), shapes_(record_shapes()), ordered_(app.runtime()) {}

namespace {
Result<Reply> call_handler(const Handler* h, const CommandSpec& spec, platform::App& app, const Args& args,
                           std::string_view window) {
    if (!h) return fail(fmt::format("Command {} is not available yet", spec.name));
    try {
        return (*h)(Call{spec.name, app, args, window});
    } catch (const std::exception& e) {
        return fail(fmt::format("{} failed: {}", spec.name, e.what()));
    }
}
}  // namespace

void Dispatcher::run_handler(const CommandSpec& spec, const Payload& payload, const ReplyFn& reply, const std::string& window) {
    auto args = decode_command_args(spec, payload, app_, shapes_);
    if (!args) {
        reply(std::unexpected(args.error()));
        return;
    }
    const Handler* h = handlers_.find(spec.name);
    if (spec.mode != Mode::Blocking) {
        reply(call_handler(h, spec, app_, *args, window));
        return;
    }
    // Blocking work runs on its own pool; a failure to join it is reported under the command's name.
    auto fut = app_.runtime().run_blocking([h, &spec, this, a = std::move(*args), &window] { return call_handler(h, spec, app_, a, window); });
    try {
        reply(fut.get());
    } catch (const std::exception& e) {
        reply(std::unexpected(fmt::format("{} join: {}", spec.name, e.what())));
    }
}

bool Dispatcher::dispatch(std::string_view name, Payload payload, ReplyFn reply, std::string window) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    if (spec->mode == Mode::Inline) {
        run_handler(*spec, payload, reply, window);
        return true;
    }
    auto task = [this, spec, payload = std::move(payload), reply = std::move(reply), window = std::move(window)] {
        run_handler(*spec, payload, reply, window);
    };
    if (spec->mode == Mode::Ordered) ordered_.post(std::move(task));
    else app_.runtime().spawn(std::move(task));
    return true;
}
}  // namespace core
