#pragma once
// Writes to one transcript row. All are blind: an id that matches no row succeeds and changes
// nothing. Columns that hold JSON are checked before the database is opened.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace store {
// The text columns that a single-field update writes.
enum class TextColumn {
    Status,
    FileUrl,
    MatchPercent,
    CompareText,
    StepResults,
    ChannelFiles,
    AudioAnalysis,
    ChunkProgress,
    Paragraphs,         // JSON, checked
    CaseMetadata,       // JSON, checked
    ChannelPeaks,       // JSON, checked
    ChannelConfig,      // JSON, checked
    ActivityAnalysis,   // JSON, checked
    OvertalkRegions,    // JSON, checked
    ChannelVolumeData,  // JSON, checked
};

class Db;
Status update_transcript_text(TextColumn column, const std::string& id, const std::string& value);
// The same for a row that must be there: "Transcript not found: {id}" when no row has the id.
Status update_existing_transcript_text(TextColumn column, const std::string& id, const std::string& value);
// The same on an open connection, inside the caller's transaction if it holds one.
Status update_transcript_text(Db& db, TextColumn column, const std::string& id, const std::string& value);
// Status "ERROR", the message, and the completion time unless one is already stored.
Status update_transcript_error(const std::string& id, const std::string& message);
// Writes only a finite duration above zero; anything else succeeds without writing.
Status update_transcript_duration(const std::string& id, double duration);
// Both counts in one statement. The counts are read back as 32-bit values, so larger ones are
// refused here rather than breaking every later read of the list.
Status update_transcript_word_counts(const std::string& id, std::int64_t initial, std::int64_t final_count);
Status delete_transcript(const std::string& id);

// The single-field updates other subsystems call directly.
inline Status update_transcript_channel_files(const std::string& id, const std::string& v) {
    return update_transcript_text(TextColumn::ChannelFiles, id, v);
}
inline Status update_transcript_audio_analysis(const std::string& id, const std::string& v) {
    return update_transcript_text(TextColumn::AudioAnalysis, id, v);
}
inline Status update_transcript_activity_analysis(const std::string& id, const std::string& v) {
    return update_transcript_text(TextColumn::ActivityAnalysis, id, v);
}
inline Status update_transcript_channel_peaks(const std::string& id, const std::string& v) {
    return update_transcript_text(TextColumn::ChannelPeaks, id, v);
}
inline Status update_transcript_channel_volume_data(const std::string& id, const std::string& v) {
    return update_transcript_text(TextColumn::ChannelVolumeData, id, v);
}

// The whole AI usage ledger; an absent total clears its column.
struct UsageLedger {
    std::string usage_events;
    std::optional<double> total_ai_cost_usd;
    std::optional<std::int32_t> total_input_tokens;
    std::optional<std::int32_t> total_output_tokens;
    std::optional<std::string> last_ai_usage_at;
    std::optional<double> total_asr_cost_usd;
    std::optional<double> total_llm_cost_usd;
    std::optional<std::string> cost_by_stage_json;
};
Status update_transcript_usage_ledger(const std::string& id, const UsageLedger& ledger);
// The ledger's columns written on an open connection (inside the caller's transaction, if any), and
// the write logged.
Status write_usage_ledger(Db& db, const std::string& id, const UsageLedger& ledger);

// Review fields; an absent one keeps its stored value.
struct ReviewMetadata {
    std::optional<std::string> case_title;
    std::optional<std::string> scheduled_start_at;
    std::optional<std::string> reviewer_status;
    std::optional<double> progress_percent;
    std::optional<std::string> notes_json;
    std::optional<std::string> selection_history_json;
    std::optional<std::string> checkpoints_json;
    std::optional<std::string> edit_history_json;
};
// Reads and writes the row in one write transaction, so a concurrent merge cannot be lost.
// "Transcript not found: " and the cause when the row cannot be read.
Status update_transcript_review_metadata(const std::string& id, const ReviewMetadata& review);

// Full text, words JSON, rendered text (the full text when absent) and the completion time.
Status update_transcript_data(const std::string& id, const std::string& full_text, const std::string& raw_json,
                              const std::optional<std::string>& rendered_text);
}  // namespace store
