#include "core/dispatcher.hpp"

#include <atomic>
#include <exception>
#include <memory>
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
    using Kind = StoreUse::Kind;
    std::unique_lock order(order_mu_);
    // A read behind ordered writes to what it reads runs once they have finished, off this thread.
    std::uint64_t behind = 0;
    if (spec->store.kind == Kind::Reads) {
        behind = writes_.last_write_for(store_rows(spec->store, payload));
        if (behind <= ordered_.finished()) behind = 0;
    }
    // An inline read of a table not yet seen in this process may have to make it (or the database),
    // which takes the write lock another process may hold: it runs on the lane, after the writes.
    const bool makes_table = spec->mode == Mode::Inline && spec->store.kind == Kind::Reads &&
                             (spec->store.tables & ~made_tables_.load()) != 0;
    if (spec->mode == Mode::Inline && !behind && !makes_table) {
        order.unlock();
        run_handler(*spec, payload, reply, window);
        return true;
    }
    // Tables a command read or wrote without failing exist from then on.
    if (spec->store.kind != Kind::None)
        reply = [this, tables = spec->store.tables, reply = std::move(reply)](Result<Reply> r) {
            if (r) made_tables_.fetch_or(tables);
            reply(std::move(r));
        };
    // A task replies once: a throw outside the handler (decoding, delivering the reply) is answered
    // as the command's failure, unless the reply already went out.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    ReplyFn once = [answered, reply = std::move(reply)](Result<Reply> r) {
        if (!answered->exchange(true)) reply(std::move(r));
    };
    auto failed = [spec, once](const std::string& what) { once(fail(fmt::format("{} failed: {}", spec->name, what))); };
    if (spec->mode == Mode::Ordered || makes_table) {
        StoreRows rows = store_rows(spec->store, payload);
        auto posted = ordered_.post([this, spec, payload = std::move(payload), once, window = std::move(window)](platform::LaneItem&) {
            run_handler(*spec, payload, once, window);
        }, std::move(failed));
        writes_.forget_through(ordered_.finished());
        if (spec->store.kind == Kind::Writes) writes_.wrote(rows, posted.number);
        return true;
    }
    auto task = [this, spec, payload = std::move(payload), once, failed, window = std::move(window)] {
        try {
            run_handler(*spec, payload, once, window);
        } catch (const std::exception& e) {
            failed(e.what());
        }
    };
    if (behind) ordered_.after(behind, std::move(task));
    else app_.runtime().spawn(std::move(task));
    return true;
}
}  // namespace core
