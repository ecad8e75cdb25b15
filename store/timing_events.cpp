#include "store/timing_events.hpp"

#include <mutex>
#include <optional>

namespace store {
namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

Result<platform::json> stored_events(Db& db, const std::string& id) {
    auto st = TRY(db.prepare("SELECT timing_events_json FROM simple_zevuzoreduz WHERE id = ?1"));
    TRY_STATUS(st.bind(1, id));
    if (!TRY(st.step())) return platform::json::array();
    auto text = TRY(st.opt_text(0));
    if (!text || blank(*text)) return platform::json::array();
    // Whatever else the column holds is replaced: it is an array of events or nothing.
    auto parsed = platform::parse_json(*text);
    if (!parsed || !parsed->is_array()) return platform::json::array();
    return std::move(*parsed);
}

Status append_in_place(Db& db, const std::string& id, const std::vector<platform::json>& events) {
    platform::json all = TRY(stored_events(db, id));
    for (const auto& e : events) all.push_back(e);
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET timing_events_json = ?1 WHERE id = ?2",
                          platform::dump_json(all), id));
    return {};
}
}  // namespace

Status append_timing_events(Db& db, const std::string& transcript_id, const std::vector<platform::json>& events) {
    if (db.in_transaction()) return append_in_place(db, transcript_id, events);
    // The writers of this process queue here first: SQLite's busy handler polls with growing sleeps,
    // so a writer appending in a loop could hold the write lock again and again while another
    // sleeps until its busy timeout runs out. BEGIN IMMEDIATE still guards against other processes.
    static std::mutex appenders;
    std::lock_guard lock(appenders);
    auto tx = TRY(db.begin_immediate());
    TRY_STATUS(append_in_place(db, transcript_id, events));
    return tx.commit();
}
}  // namespace store
