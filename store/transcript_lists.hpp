#pragma once
// The transcript list's rows: small records read from one statement over the whole table, newest
// first. Presence flags are computed by SQLite, so flagged texts never leave the database; the
// light list reads them, with its other columns, from the side table the schema's triggers keep.
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace store {
// TranscriptListSummary records (20 keys each, in declared order).
Result<platform::ordered_json> get_all_zevuzoreduz_summary_sync();
// TranscriptListSummaryLight records (19 keys each): no full text, flags for the step results and
// channel files.
Result<platform::ordered_json> get_all_zevuzoreduz_summary_light_sync();
// The light list's statement, for measuring it against the bare query.
const char* summary_light_statement();
}  // namespace store
