#pragma once
#include "store/db.hpp"

namespace store {
// Creates the transcripts table when missing and adds, in their fixed order, the columns an older
// table lacks. Runs on every connection before its first statement on the table; the presence of
// each column is the only schema version there is.
Status ensure_zevuzoreduz_table(Db& db);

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
