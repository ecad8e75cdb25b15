#include "core/write_order.hpp"

#include <algorithm>
#include <optional>

namespace core {
// The key is the request's text argument of that name; a request without it is refused when its
// arguments are decoded, and until then stands for every row.
StoreRows store_rows(const commands::StoreUse& use, const commands::Payload& payload) {
    StoreRows rows{use.tables, std::nullopt};
    if (!use.key || !payload || !payload->is_object()) return rows;
    auto it = payload->find(use.key);
    if (it != payload->end() && it->is_string()) rows.key = it->get<std::string>();
    return rows;
}

namespace {
// Calls `fn` with each table flag of `tables`.
template <class F>
void each_table(unsigned tables, F fn) {
    for (unsigned rest = tables; rest; rest &= rest - 1) fn(rest & -rest);
}
}  // namespace

void WriteOrder::wrote(const StoreRows& rows, std::uint64_t number) {
    const auto& key = rows.key;
    each_table(rows.tables, [&](unsigned flag) {
        Table& t = tables_[flag];
        t.any = number;
        if (key) t.by_key[*key] = number;
        else t.every = number;
    });
}

std::uint64_t WriteOrder::last_write_for(const StoreRows& rows) const {
    const auto& key = rows.key;
    std::uint64_t last = 0;
    each_table(rows.tables, [&](unsigned flag) {
        auto found = tables_.find(flag);
        if (found == tables_.end()) return;
        const Table& t = found->second;
        if (!key) {
            last = std::max(last, t.any);
            return;
        }
        last = std::max(last, t.every);
        if (auto k = t.by_key.find(*key); k != t.by_key.end()) last = std::max(last, k->second);
    });
    return last;
}

void WriteOrder::forget_through(std::uint64_t finished) {
    for (auto t = tables_.begin(); t != tables_.end();) {
        std::erase_if(t->second.by_key, [finished](const auto& k) { return k.second <= finished; });
        t = t->second.any <= finished ? tables_.erase(t) : std::next(t);
    }
}
}  // namespace core
