#pragma once
// The push of the whole local store to the cloud service: every transcript as its sync record,
// one source-file record per distinct source audio, the AI usage events, one synthetic project and
// two user settings, read over one connection, then posted in planned batches one at a time.
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
// The merged summary of the service's answers, or the unchanged answer of a batch the service
// skipped. Everything is read from the store, and the connection closed, before the first request.
Result<platform::json> merrow_push_local_zevuzoreduz();
}  // namespace online
