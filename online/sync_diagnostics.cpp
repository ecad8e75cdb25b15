/*
 * Builds a report on the sync state from the local store. The three tables are ensured before the
 * reads, then the key, the initial sync marker, the counts and the newest usage time are read over
 * one connection. Errors in opening, ensuring, or reading the key or marker end the call, while a
 * failed count only reads 0. The key itself stays out of the report; only its length goes in.
 */
#include "online/sync_diagnostics.hpp"

#include "online/merrow_base.hpp"
#include "platform/text.hpp"
#include "store/db.hpp"
#include "store/key_value_settings.hpp"
#include "store/schema.hpp"
#include "store/user_settings.hpp"

namespace online {
namespace {
struct Count {
    const char* key;
    const char* query;
};
const Count kCounts[] = {
    {"localTranscriptCount", "SELECT COUNT(1) FROM simple_zevuzoreduz"},
    {"zevuzoreduzWithUsageEvents",
     "SELECT COUNT(1) FROM simple_zevuzoreduz WHERE usage_events IS NOT NULL AND TRIM(usage_events) <> ''"},
    {"usageEventRows", "SELECT COUNT(1) FROM ai_usage_events"},
    {"usageEventRowsWithCost", "SELECT COUNT(1) FROM ai_usage_events WHERE costUsd IS NOT NULL"},
    {"replicateUsageRows", "SELECT COUNT(1) FROM ai_usage_events WHERE provider = 'replicate'"},
    {"replicateUsageRowsWithCost",
     "SELECT COUNT(1) FROM ai_usage_events WHERE provider = 'replicate' AND costUsd IS NOT NULL"},
};

std::int64_t count_or_zero(store::Db& db, const char* query) {
    auto row = db.query_row(query);
    if (!row) return 0;
    return row->i64(0).value_or(0);
}

// Orders by parsed time, not by text; SQLite puts dates it cannot parse last here. The stored text
// is returned as it stands, and null stands for no row or no text.
platform::ordered_json latest_usage_event_at(store::Db& db) {
    auto row = db.query_row("SELECT createdAt FROM ai_usage_events ORDER BY datetime(createdAt) DESC LIMIT 1");
    if (!row) return nullptr;
    auto text = row->text(0);
    return text ? platform::ordered_json(*text) : platform::ordered_json(nullptr);
}
}  // namespace

Result<platform::ordered_json> merrow_get_sync_diagnostics() {
    store::Db db = TRY(store::open_db());
    TRY_STATUS(store::ensure_user_settings_table(db));
    TRY_STATUS(store::ensure_settings_table(db));
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));

    const auto key = TRY(store::read_merrow_api_key(db));
    // Measured without surrounding white space, so a blank key has length 0 and reads as not
    // connected.
    const std::uint64_t key_length = key ? platform::trim_white_space(*key).size() : 0;

    auto marker_row = TRY(db.prepare("SELECT value FROM settings WHERE key = ?1 LIMIT 1"));
    TRY_STATUS(marker_row.bind(1, "merrow.initialSyncAt"));
    std::optional<std::string> marker;
    // A missing row and a NULL value both leave the marker empty, reported as null.
    if (TRY(marker_row.step())) marker = TRY(marker_row.opt_text(0));

    platform::ordered_json out = {{"connected", key_length > 0}, {"apiKeyLength", key_length}};
    out["baseUrl"] = merrow_base();
    out["initialSyncMarker"] = platform::or_null(marker);
    for (const Count& c : kCounts) out[c.key] = count_or_zero(db, c.query);
    out["latestUsageEventAt"] = latest_usage_event_at(db);
    return out;
}
}  // namespace online
