/*
 * Picks the cloud service's base address from the environment, the store or the build setting, in
 * that order. Nothing is cached here, and a value made only of slashes counts as absent, so the
 * next source decides.
 */
#include "online/merrow_base.hpp"

#include <optional>

#include "platform/env.hpp"
#include "store/db.hpp"
#include "store/user_settings.hpp"

namespace online {
std::optional<std::string> without_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    if (s.empty()) return std::nullopt;
    return s;
}

namespace {
std::optional<std::string> stored_base() {
    auto db = store::open_db();
    // A store that cannot be opened or prepared counts as one without an address.
    if (!db || !store::ensure_user_settings_table(*db)) return std::nullopt;
    auto url = store::read_merrow_base_url(*db);
    if (!url || !*url) return std::nullopt;
    return without_trailing_slashes(**url);
}
}  // namespace

std::string merrow_production_url() { return TAVIK_MERROW_PRODUCTION_URL; }

std::string merrow_base() {
    if (auto env = platform::env_var("MERROW_BASE_URL"))
        if (auto base = without_trailing_slashes(*env)) return *base;
    if (auto base = stored_base()) return *base;
    return merrow_production_url();
}
}  // namespace online
