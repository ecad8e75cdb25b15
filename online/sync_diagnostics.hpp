#pragma once
// Local facts about cloud sync, read from the store only: whether a key is stored, the address in
// use, the last recorded sync, and how many transcripts and AI usage rows there are.
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
// The eleven keys, always all present, in their order: connected, apiKeyLength, baseUrl,
// initialSyncMarker, localTranscriptCount, zevuzoreduzWithUsageEvents, usageEventRows,
// usageEventRowsWithCost, replicateUsageRows, replicateUsageRowsWithCost, latestUsageEventAt.
// A count that cannot be run (a missing `ai_usage_events` among others) reads 0.
Result<platform::ordered_json> merrow_get_sync_diagnostics();
}  // namespace online
