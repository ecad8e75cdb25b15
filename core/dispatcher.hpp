#pragma once
// Maps a command name to its handler. Inline commands run inside dispatch(); asynchronous ones move
// the whole request into a task, which decodes the arguments, runs the handler and replies; ordered
// ones into the dispatcher's one lane, where they run in the order they came. A read of what an
// ordered write sent before it changes runs once that write has finished, as a task whatever its
// mode, and the first inline read of a table runs on the lane (see the catalogue's head).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/command.hpp"
#include "commands/command_args.hpp"
#include "core/write_order.hpp"
#include "platform/serial_lane.hpp"

namespace core {
using commands::Payload;
using ReplyFn = std::function<void(Result<commands::Reply>)>;

// The rejection a shell gives for a name that is not a command.
std::string command_not_found_text(std::string_view name);

class Dispatcher {
public:
    Dispatcher(platform::App& app, commands::HandlerTable handlers);

    // True when `name` is a command (the reply then comes exactly once, maybe later from a task);
    // false otherwise, and `reply` is released without being called. `window` names the window
    // whose page sent it (empty: none).
    bool dispatch(std::string_view name, Payload payload, ReplyFn reply, std::string window = {});

private:
    void run_handler(const commands::CommandSpec& spec, const Payload& payload, const ReplyFn& reply, const std::string& window);

    platform::App& app_;
    commands::HandlerTable handlers_;
    commands::RecordShapes shapes_;
    platform::SerialLane ordered_;
    std::mutex order_mu_;  // a post to the lane and its record in writes_ happen as one
    WriteOrder writes_;
    std::atomic<unsigned> made_tables_{0};  // the store's tables known to exist (commands::StoreTable flags)
};
}  // namespace core
