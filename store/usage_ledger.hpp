#pragma once
// A transcript's AI usage ledger: one row per paid model run, keyed by its idempotency key, with
// totals rolled up from the rows. The page and the recipe workers all append through
// `append_transcript_usage_events`, which reads, merges and writes in one write transaction, so
// two writers never drop each other's rows.
#include <cstdint>
#include <string>

#include "platform/result.hpp"
#include "store/transcript_updates.hpp"

namespace store {

// The ledger after an append: its row count and what was stored (token totals held to the 32 bits
// the columns are read back with).
struct AppendedUsageLedger {
    std::int64_t event_count = 0;
    UsageLedger ledger;
};

// `events_json` is a JSON array of usage rows. Stored rows come first, then the new ones; a row
// whose key is already there replaces it in its place; the list is ordered by creation time (a
// time that cannot be read sorts first) and the totals are rolled up from it. Errors: "Invalid
// usage events: {}" with the reader's fault, "Transcript not found: {id}", or the store's text.
Result<AppendedUsageLedger> append_transcript_usage_events(const std::string& id, const std::string& events_json);
}  // namespace store
