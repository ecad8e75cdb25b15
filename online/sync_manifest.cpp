/*
 * Asks the service for its sync manifest and passes the answer on, rewording only the error for a
 * manifest past the size bound.
 */
#include "online/sync_manifest.hpp"

#include <fmt/format.h>

#include "online/merrow_request.hpp"
#include "platform/http.hpp"

namespace online {
Result<platform::json> merrow_run_initial_sync() {
    auto manifest = merrow_keyed_request("GET", "/api/v1/sync/manifest", std::nullopt,
                                         {kSyncManifestLimitBytes, merrow_request_time_limit() * kSyncManifestTimeFactor});
    // The oversize case is told apart by its error text alone, so both sides must use the same
    // limit; the shift turns 67108864 bytes into 64.
    if (!manifest && manifest.error() == merrow_network_error(platform::http::too_large_text(kSyncManifestLimitBytes)))
        return fail(fmt::format("The sync stopped before sending anything: the service's sync manifest is larger than {} "
                                "MiB, more than this device reads",
                                kSyncManifestLimitBytes >> 20));
    return manifest;
}
}  // namespace online
