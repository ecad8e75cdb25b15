#pragma once
// The sync handshake: the service's sync manifest, asked with the stored key before any push and
// handed to the page unchanged.
#include <chrono>
#include <cstdint>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
// The manifest lists every transcript of the account, some 72 bytes each: a large account's runs
// to megabytes, so it has bounds of its own, far above any other answer's.
inline constexpr std::uint64_t kSyncManifestLimitBytes = std::uint64_t(64) << 20;
// The manifest's time bound is this many times every other answer's.
inline constexpr int kSyncManifestTimeFactor = 5;

// GET "/api/v1/sync/manifest" under the keyed request rules and the bounds above. A manifest past
// the size bound fails with a text that says the sync stopped there and why.
Result<platform::json> merrow_run_initial_sync();
}  // namespace online
