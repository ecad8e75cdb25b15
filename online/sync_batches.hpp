#pragma once
// The push's batches: planning sync records into bounded batches, posting one batch body, and
// merging the service's answers into one summary.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
using SyncBatch = std::vector<platform::json>;

// The push's limits: records per batch and bytes of record JSON per batch.
inline constexpr size_t kSyncBatchItemLimit = 40;
inline constexpr size_t kSyncBatchByteLimit = 8388608;

// Splits the records, in order, into batches of at most `item_limit` records whose records,
// written as one compact JSON array, take at most `byte_limit` bytes. A record is never split: one
// that alone exceeds the limit travels in a batch of its own.
std::vector<SyncBatch> chunk_zevuzoreduz_for_sync(std::vector<platform::json> records, size_t byte_limit,
                                                  size_t item_limit);

// POSTs one batch body to base + "/api/v1/sync/batch" with the key as bearer. 404 answers the
// skipped answer {"ok":false,"reason":"push_endpoint_not_found","skipped":true,"status":404};
// other outcomes follow the keyed request rules. Logs the body's size and record count first.
Result<platform::json> merrow_post_sync_batch(const std::string& base, const std::string& key,
                                              const platform::json& body);

// One answer unchanged; two or more summed into {accepted, batchCount, billing?, errors}.
platform::json merge_sync_batch_responses(const std::vector<platform::json>& answers);
}  // namespace online
