#pragma once
// The one way to extend a transcript's timing_events_json. The perf log, the timing log and the
// package import all append to that column from their own connections and threads; each append
// reads, extends and writes the array under the write lock, so none loses another's events.
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "store/db.hpp"

namespace store {
// Appends the events, in order, to the stored array (NULL, blank or non-array text counts as an
// empty array). An id without a row changes nothing and succeeds. Errors are the store's texts.
// Inside a caller's transaction the append joins it; otherwise it runs in its own BEGIN IMMEDIATE.
Status append_timing_events(Db& db, const std::string& transcript_id, const std::vector<platform::json>& events);
}  // namespace store
