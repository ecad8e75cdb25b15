/*
 * Gives handlers typed access to their decoded arguments and ties handler registration to the
 * catalogue. The readers go through Args::value, which makes an absent key and a stored null look
 * the same. They rely on decoding having checked types and ranges beforehand, as they only
 * convert.
 */
#include "commands/command.hpp"

#include <stdexcept>

#include "commands/catalogue.hpp"

namespace commands {
namespace {
const json& null_value() {
    // Static because value() hands out a reference to it, which must outlive the call.
    static const json n = nullptr;
    return n;
}
}  // namespace

void HandlerTable::add(std::string name, Handler handler) {
    if (!find_command(name)) throw std::invalid_argument("no command `" + name + "` in the catalogue");
    // Adding a name a second time replaces the earlier handler.
    handlers_[std::move(name)] = std::move(handler);
}

const json& Args::value(std::string_view key) const {
    auto it = values_.find(key);
    // The reference points into this Args or at the shared null, so it must not be kept longer
    // than the Args.
    return it == values_.end() ? null_value() : *it;
}

std::optional<std::string> Args::opt_str(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}
std::optional<double> Args::opt_f64(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<double>();
}
std::optional<std::int64_t> Args::opt_i64(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::int64_t>();
}
std::optional<std::int32_t> Args::opt_i32(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    // The library's conversion does not check the range: a stored 4294967296 would come out as 0.
    // The bound is enforced by read_i32 during decoding.
    return v.get<std::int32_t>();
}
std::optional<std::uint32_t> Args::opt_u32(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::uint32_t>();
}
std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::uint64_t>();
}
std::optional<bool> Args::opt_flag(std::string_view key) const {
    const json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return v.get<bool>();
}
}  // namespace commands
