#pragma once
#include "store/db.hpp"

namespace store {
// Creates the transcripts table when missing and adds, in their fixed order, the columns an older
// table lacks. Runs on every connection before its first statement on the table; the presence of
// each column is the only schema version there is.
Status ensure_zevuzoreduz_table(Db& db);

// The light list's side table (`zevuzoreduz_list_light`): the list's small columns and the
// presence flags of `raw_json`, `step_results` and `channel_files`, kept by triggers on every write
// to the transcripts table. Made and filled from the table, in one transaction, the first time it
// is missing or lacks a column it copies (made by an older version); afterwards one look at the
// schema. Needs the transcripts table's columns.
Status ensure_list_light_table(Db& db);

// The cached mix waveform peaks, one row per transcript. The analysis reads and writes the table;
// it is defined here, with the database, because clearing the database creates it again.
inline constexpr const char* kWaveformPeaksTableBatch =
    "CREATE TABLE IF NOT EXISTS waveform_peaks (\n"
    "    transcript_id TEXT PRIMARY KEY,\n"
    "    bins INTEGER NOT NULL,\n"
    "    duration REAL NOT NULL,\n"
    "    peaks_min TEXT NOT NULL,\n"
    "    peaks_max TEXT NOT NULL,\n"
    "    created_at TEXT DEFAULT CURRENT_TIMESTAMP,\n"
    "    updated_at TEXT DEFAULT CURRENT_TIMESTAMP\n"
    ")";
}  // namespace store
