#pragma once
// What a command handler sees: its decoded arguments, the application handle and its own name.
// Every handler has the one signature `Result<Reply> handler(const Call&)`; subsystems register
// theirs by name in a HandlerTable, and the dispatcher decodes arguments by the catalogue before
// calling them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/json.hpp"

namespace commands {
using platform::json;

// Decoded arguments: one normalised JSON value per payload key (null for an absent optional).
class Args {
public:
    Args() = default;
    explicit Args(json values) : values_(std::move(values)) {}

    const json& value(std::string_view key) const;
    bool has(std::string_view key) const { return !value(key).is_null(); }

    std::string str(std::string_view key) const { return value(key).get<std::string>(); }
    double f64(std::string_view key) const { return value(key).get<double>(); }
    std::int64_t i64(std::string_view key) const { return value(key).get<std::int64_t>(); }
    std::int32_t i32(std::string_view key) const { return value(key).get<std::int32_t>(); }
    bool flag(std::string_view key) const { return value(key).get<bool>(); }
    std::vector<std::string> strings(std::string_view key) const {
        return value(key).get<std::vector<std::string>>();
    }

    std::optional<std::string> opt_str(std::string_view key) const;
    std::optional<double> opt_f64(std::string_view key) const;
    std::optional<std::int64_t> opt_i64(std::string_view key) const;
    std::optional<std::int32_t> opt_i32(std::string_view key) const;
    std::optional<std::uint32_t> opt_u32(std::string_view key) const;
    std::optional<std::uint64_t> opt_u64(std::string_view key) const;
    std::optional<bool> opt_flag(std::string_view key) const;

private:
    json values_ = json::object();
};

struct Call {
    std::string_view command;
    platform::App& app;
    const Args& args;
    // The label of the window whose page sent the command, as the shell knows it; empty when no
    // window did (headless runs, tests).
    std::string_view window = {};
};

// A reply keeps the key order it was built with: typed records list their fields in declared
// order (build them as ordered_json); dynamic values (json) arrive sorted.
using Reply = platform::ordered_json;
using Handler = std::function<Result<Reply>(const Call&)>;

// Handlers by command name; filled by each subsystem's register function at start-up.
class HandlerTable {
public:
    // Throws std::invalid_argument naming `name` when the catalogue has no such command, so a
    // misspelt registration fails at start-up instead of leaving its command without a handler.
    void add(std::string name, Handler handler);
    const Handler* find(std::string_view name) const {
        auto it = handlers_.find(name);
        return it == handlers_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

// Helper for handlers that answer nothing.
inline Result<json> ok_null() { return json(nullptr); }
// Done: null, or {"warning": text} when part of it could not be done (the page shows the text).
inline Result<json> done_with_warning(const std::optional<std::string>& warning) {
    if (!warning) return json(nullptr);
    return json{{"warning", *warning}};
}
}  // namespace commands
