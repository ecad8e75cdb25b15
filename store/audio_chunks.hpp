#pragma once
// The audio pieces of long recordings (table audio_chunks): per transcript, one row per channel
// (-1 the mix of all channels) and position, each naming its file and its span on the timeline of
// the whole recording. Rows are never updated in place; a transcript's rows are always replaced as
// a whole, inside one transaction, so a failed replacement leaves the earlier rows as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/record.hpp"
#include "platform/json.hpp"
#include "store/db.hpp"

namespace store {
// The table and its index; run before the first statement on the table.
inline constexpr const char* kAudioChunksTableBatch =
    "CREATE TABLE IF NOT EXISTS audio_chunks (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    transcriptId TEXT NOT NULL,\n"
    "    channelIndex INTEGER NOT NULL,\n"
    "    chunkIndex INTEGER NOT NULL,\n"
    "    filePath TEXT NOT NULL,\n"
    "    globalStartSec REAL NOT NULL,\n"
    "    globalEndSec REAL NOT NULL,\n"
    "    durationSec REAL NOT NULL,\n"
    "    sourceFile TEXT,\n"
    "    createdAt TEXT DEFAULT CURRENT_TIMESTAMP,\n"
    "    UNIQUE(transcriptId, channelIndex, chunkIndex)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_audio_chunks_transcript_id ON audio_chunks(transcriptId);";

struct AudioChunkRow {
    std::string id;
    std::string transcriptId;
    std::int32_t channelIndex = 0;
    std::int32_t chunkIndex = 0;
    std::string filePath;
    double globalStartSec = 0, globalEndSec = 0, durationSec = 0;
    std::optional<std::string> sourceFile;
    std::optional<std::string> createdAt;
};

// The reply form: every key, in declared order, null for no value.
platform::ordered_json audio_chunk_row_to_json(const AudioChunkRow& row);

// The transcript's rows ordered by channel, then position, without the rows whose file has
// vanished; when the mix has no row left, one is made again from the transcript's playback file.
// A repair that shrank the set is written back; a failing repair or write-back is ignored.
Result<std::vector<AudioChunkRow>> get_audio_chunks(const std::string& transcript_id);

// One row to save, as the interface sends it.
struct AudioChunkInsert {
    std::int32_t channelIndex = 0;
    std::int32_t chunkIndex = 0;
    std::string filePath;
    double globalStartSec = 0, globalEndSec = 0, durationSec = 0;
    std::optional<std::string> sourceFile;
};
const commands::RecordTable<AudioChunkInsert>& audio_chunk_insert_table();

// Replaces the transcript's rows with the given ones, each with a new id.
Status save_audio_chunks(const std::string& transcript_id, const std::vector<AudioChunkInsert>& chunks);
// The same on an open connection, inside the caller's transaction if it holds one.
Status save_audio_chunks(Db& db, const std::string& transcript_id, const std::vector<AudioChunkInsert>& chunks);
// What the table's key refuses, for a caller that checks before it writes anything:
// "two audio chunks are channel {} chunk {}".
Status check_audio_chunk_keys(const std::vector<AudioChunkInsert>& chunks);

// The mix row to add (none or one) when no remaining row is of the mix: the transcript's mix from
// its channel files, else its file URL, when that exists on disk and a length is known.
Result<std::vector<AudioChunkRow>> repair_missing_mix_chunks_from_playback(Db& db, const std::string& transcript_id,
                                                                           const std::vector<AudioChunkRow>& remaining);

// Rewrites the transcript's rows, keeping their ids (a blank one gets a new id); every row gets
// the time of the rewrite.
Status persist_repaired_audio_chunks(Db& db, const std::string& transcript_id, const std::vector<AudioChunkRow>& rows);
}  // namespace store
