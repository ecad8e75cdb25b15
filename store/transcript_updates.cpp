/*
 * Carries out the writes to a transcript row. A typical write checks its input, opens a
 * connection, ensures the table and runs one UPDATE; bad input is thus mostly refused before the
 * database is touched. Single-column texts take their statement and JSON rule from text_update,
 * while the ledger, review and result writes have statements of their own. Work that spans two
 * statements, the delete and the review merge, runs in an immediate transaction and takes effect
 * only at its commit. The overloads that take a Db leave opening, table checks and transactions to
 * their caller.
 */
#include "store/transcript_updates.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/time.hpp"
#include "store/db.hpp"
#include "store/key_value_settings.hpp"
#include "store/schema.hpp"
#include "store/transcript.hpp"

namespace store {
namespace {
// What a single-column write needs. In each statement ?1 is the new text and ?2 the id, so the
// callers can bind them in one fixed order.
struct TextUpdate {
    const char* sql;
    const char* invalid_json;  // message with the reader's fault in place of {}; null: not checked
};

// Maps a column to a complete constant statement, so no column name is ever pasted into SQL at run
// time. Columns with a null message are stored exactly as given, whatever the text.
TextUpdate text_update(TextColumn column) {
    switch (column) {
        case TextColumn::Status: return {"UPDATE simple_zevuzoreduz SET status = ?1 WHERE id = ?2", nullptr};
        case TextColumn::FileUrl: return {"UPDATE simple_zevuzoreduz SET file_url = ?1 WHERE id = ?2", nullptr};
        case TextColumn::MatchPercent:
            return {"UPDATE simple_zevuzoreduz SET match_percent = ?1 WHERE id = ?2", nullptr};
        case TextColumn::CompareText:
            return {"UPDATE simple_zevuzoreduz SET compare_text = ?1 WHERE id = ?2", nullptr};
        case TextColumn::StepResults:
            return {"UPDATE simple_zevuzoreduz SET step_results = ?1 WHERE id = ?2", nullptr};
        case TextColumn::ChannelFiles:
            return {"UPDATE simple_zevuzoreduz SET channel_files = ?1 WHERE id = ?2", nullptr};
        case TextColumn::AudioAnalysis:
            return {"UPDATE simple_zevuzoreduz SET audio_analysis = ?1 WHERE id = ?2", nullptr};
        case TextColumn::ChunkProgress:
            return {"UPDATE simple_zevuzoreduz SET chunk_progress = ?1 WHERE id = ?2", nullptr};
        case TextColumn::Paragraphs:
            return {"UPDATE simple_zevuzoreduz SET paragraphs_json = ?1 WHERE id = ?2", "Invalid paragraphs_json: {}"};
        case TextColumn::CaseMetadata:
            return {"UPDATE simple_zevuzoreduz SET case_metadata = ?1 WHERE id = ?2", "Invalid case_metadata JSON: {}"};
        case TextColumn::ChannelPeaks:
            return {"UPDATE simple_zevuzoreduz SET channel_peaks_json = ?1 WHERE id = ?2",
                    "Invalid channel_peaks_json: {}"};
        case TextColumn::ChannelConfig:
            return {"UPDATE simple_zevuzoreduz SET channel_config = ?1 WHERE id = ?2", "Invalid channel_config: {}"};
        case TextColumn::ActivityAnalysis:
            return {"UPDATE simple_zevuzoreduz SET activity_analysis = ?1 WHERE id = ?2",
                    "Invalid activity_analysis: {}"};
        case TextColumn::OvertalkRegions:
            return {"UPDATE simple_zevuzoreduz SET overtalk_regions = ?1 WHERE id = ?2",
                    "Invalid overtalk_regions: {}"};
        case TextColumn::ChannelVolumeData:
            return {"UPDATE simple_zevuzoreduz SET channel_volume_data = ?1 WHERE id = ?2",
                    "Invalid channel_volume_data: {}"};
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {"", nullptr};
}

// The text must be one JSON value; the parsed value is dropped, the text itself is stored.
Status check_json(const char* message, const std::string& text) {
    // The message is picked at run time, so fmt::runtime is needed in place of a format string
    // checked at compile time. The parser's error fills the {}: for channel_config the result
    // reads "Invalid channel_config: " and then the cause.
    if (auto parsed = platform::parse_json(text); !parsed) return fail(fmt::format(fmt::runtime(message), parsed.error()));
    return {};
}

// An absent text passes, because absence means "keep the stored value" and there is nothing new to
// check.
Status check_optional_json(const char* message, const std::optional<std::string>& text) {
    return text ? check_json(message, *text) : Status{};
}

// Opens a connection and makes sure the transcripts table is there, so the statements that follow
// can rely on it. The caller owns the returned connection.
Result<Db> open_current_db() {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    return db;
}

// One statement on a connection of its own. The parameters bind in the order given, ?1 first, and
// the row count is dropped, so an id without a row still succeeds.
template <class... Ts>
Status write(const char* sql, const Ts&... params) {
    Db db = TRY(open_current_db());
    TRY_STATUS(db.execute(sql, params...));
    return {};
}

Status check_word_count(const char* column, std::int64_t value) {
    // Both limits are allowed: 2147483647 passes and 2147483648 is refused. The comparison is made
    // in 64 bits, before anything is narrowed.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("Invalid {}: {} is outside the 32-bit integer range", column, value));
    return {};
}

// The ledger's log shows each cost as an optional value: None, or Some(1.25).
std::string optional_number(const std::optional<double>& v) {
    if (!v) return "None";
    // Whole numbers keep one decimal, so 2 is logged as Some(2.0), where a plain {} would print
    // Some(2). From 1e16 up the short form below is used, which avoids long runs of digits.
    if (std::isfinite(*v) && *v == std::trunc(*v) && std::fabs(*v) < 1e16) return fmt::format("Some({:.1f})", *v);
    return fmt::format("Some({})", *v);
}
}  // namespace

Status update_transcript_text(TextColumn column, const std::string& id, const std::string& value) {
    const TextUpdate u = text_update(column);
    // The check comes before write opens the database, so malformed JSON leaves the stored text
    // untouched.
    if (u.invalid_json) TRY_STATUS(check_json(u.invalid_json, value));
    return write(u.sql, value, id);
}

Status update_existing_transcript_text(TextColumn column, const std::string& id, const std::string& value) {
    const TextUpdate u = text_update(column);
    if (u.invalid_json) TRY_STATUS(check_json(u.invalid_json, value));
    Db db = TRY(open_current_db());
    // The row count is what sets this apart from the blind update: zero means that no row has the
    // id.
    if (TRY(db.execute(u.sql, value, id)) == 0) return fail("Transcript not found: " + id);
    return {};
}

// For a caller that already holds a connection, and perhaps a transaction: nothing is opened,
// ensured or committed here, so the table must already exist.
Status update_transcript_text(Db& db, TextColumn column, const std::string& id, const std::string& value) {
    const TextUpdate u = text_update(column);
    if (u.invalid_json) TRY_STATUS(check_json(u.invalid_json, value));
    TRY_STATUS(db.execute(u.sql, value, id));
    return {};
}

Status update_transcript_error(const std::string& id, const std::string& message) {
    // COALESCE keeps a completion time that is already stored, so a repeated error replaces the
    // message but not the time. CURRENT_TIMESTAMP is used only when the column is NULL.
    return write("UPDATE simple_zevuzoreduz SET status = 'ERROR', error_message = ?1, completed_at = "
                 "COALESCE(completed_at, CURRENT_TIMESTAMP) WHERE id = ?2",
                 message, id);
}

Status update_transcript_duration(const std::string& id, double duration) {
    Db db = TRY(open_current_db());
    // Tested after the database is opened, so a failure to open is reported even for a duration
    // that would be skipped. Zero, negative values, NaN and infinity all leave the stored duration
    // as it was.
    if (!std::isfinite(duration) || duration <= 0) return {};
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET duration = ?1 WHERE id = ?2", duration, id));
    return {};
}

Status update_transcript_word_counts(const std::string& id, std::int64_t initial, std::int64_t final_count) {
    // Both counts are checked before the write, so one bad count keeps the other from being stored
    // as well.
    TRY_STATUS(check_word_count("word_count_initial", initial));
    TRY_STATUS(check_word_count("word_count_final", final_count));
    return write("UPDATE simple_zevuzoreduz SET word_count_initial = ?1, word_count_final = ?2 WHERE id = ?3",
                 initial, final_count, id);
}

// Removes the row together with the settings entry kept under unsaved_words_key for the same id.
// Deleting an id that has neither still succeeds.
Status delete_transcript(const std::string& id) {
    Db db = TRY(open_current_db());
    // The second DELETE names the settings table, which must exist even if nothing was ever stored
    // in it.
    TRY_STATUS(ensure_settings_table(db));
    // Takes the write lock before the first DELETE. A failure in either one returns before the
    // commit, so the row and its settings entry go together or not at all.
    auto deleting = TRY(db.begin_immediate());
    TRY(db.execute("DELETE FROM simple_zevuzoreduz WHERE id = ?1", id));
    TRY(db.execute("DELETE FROM settings WHERE key = ?1", unsaved_words_key(id)));
    return deleting.commit();
}

// Supplies the connection and the table check, then leaves the statement and the log entry to
// write_usage_ledger, so both routes store the ledger alike.
Status update_transcript_usage_ledger(const std::string& id, const UsageLedger& l) {
    Db db = TRY(open_current_db());
    return write_usage_ledger(db, id, l);
}

Status write_usage_ledger(Db& db, const std::string& id, const UsageLedger& l) {
    // Replaces all eight columns at once and does not merge: a total the ledger lacks overwrites
    // the stored one.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET usage_events = ?1, total_ai_cost_usd = ?2, total_input_tokens = "
                          "?3, total_output_tokens = ?4, last_ai_usage_at = ?5, total_asr_cost_usd = ?6, "
                          "total_llm_cost_usd = ?7, cost_by_stage_json = ?8 WHERE id = ?9",
                          l.usage_events, l.total_ai_cost_usd, l.total_input_tokens, l.total_output_tokens,
                          l.last_ai_usage_at, l.total_asr_cost_usd, l.total_llm_cost_usd, l.cost_by_stage_json, id));
    // Logged only after the statement has succeeded, though a caller's transaction may not be
    // committed yet. The events appear as a byte count, which keeps their text out of the log.
    platform::log::info(platform::log::tags::kUsage, fmt::format("update_transcript_usage_ledger transcript_id={} events_json_bytes={} "
                                    "total_ai_cost_usd={} total_asr_cost_usd={} total_llm_cost_usd={}",
                                    id, l.usage_events.size(), optional_number(l.total_ai_cost_usd),
                                    optional_number(l.total_asr_cost_usd), optional_number(l.total_llm_cost_usd)));
    return {};
}

namespace {
// The stored review fields of the row.
Result<Transcript> read_review(Db& db, const std::string& id) {
    // The select list and the mapping below must name the same group, because the mapping reads
    // the columns by position.
    auto st = TRY(db.query_row(
        "SELECT " + transcript_group_columns(FieldGroup::Review) + " FROM simple_zevuzoreduz WHERE id = ?1", id));
    return transcript_group_from_row(FieldGroup::Review, st);
}

// Returns a reference to one of its arguments, without a copy, so both must outlive the use; in
// the review update they last until the statement has run. Presence alone decides: an empty text
// that is given wins over the stored one.
template <class T>
const std::optional<T>& given_or_stored(const std::optional<T>& given, const std::optional<T>& stored) {
    return given ? given : stored;
}
}  // namespace

Status update_transcript_review_metadata(const std::string& id, const ReviewMetadata& r) {
    // All four JSON texts are checked before the write lock is taken, so bad input neither holds
    // up other writers nor stores part of the review.
    TRY_STATUS(check_optional_json("Invalid notes_json: {}", r.notes_json));
    TRY_STATUS(check_optional_json("Invalid selection_history_json: {}", r.selection_history_json));
    TRY_STATUS(check_optional_json("Invalid checkpoints_json: {}", r.checkpoints_json));
    TRY_STATUS(check_optional_json("Invalid edit_history_json: {}", r.edit_history_json));
    Db db = TRY(open_current_db());
    // The read and the write hold the write lock together: a merge that ran in between would
    // otherwise be overwritten with the values read here.
    auto tx = db.begin_immediate();
    // Tested by hand and not with TRY, which would pass the error on without the prefix. The cause
    // stays in the message, and the failed read below is handled the same way.
    if (!tx) return fail("Transcript not found: " + tx.error());
    auto stored = read_review(db, id);
    if (!stored) return fail("Transcript not found: " + stored.error());
    // An empty start is a cleared one: stored as NULL, which every reader takes as no start.
    const std::optional<std::string> no_start;
    // Three cases: an absent start keeps the stored one, "" clears it, and other text replaces it.
    // Only the start has this rule; an empty case_title is stored as empty text.
    const bool clears_start = r.scheduled_start_at && r.scheduled_start_at->empty();
    // Writes all eight columns every time, with stored values filling in for absent fields. With
    // only a case_title given, the other seven are written back as they were read under the same
    // lock.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET case_title = ?1, scheduled_start_at = ?2, reviewer_status = "
                          "?3, progress_percent = ?4, notes_json = ?5, selection_history_json = ?6, "
                          "checkpoints_json = ?7, edit_history_json = ?8 WHERE id = ?9",
                          given_or_stored(r.case_title, stored->case_title),
                          clears_start ? no_start : given_or_stored(r.scheduled_start_at, stored->scheduled_start_at),
                          given_or_stored(r.reviewer_status, stored->reviewer_status),
                          given_or_stored(r.progress_percent, stored->progress_percent),
                          given_or_stored(r.notes_json, stored->notes_json),
                          given_or_stored(r.selection_history_json, stored->selection_history_json),
                          given_or_stored(r.checkpoints_json, stored->checkpoints_json),
                          given_or_stored(r.edit_history_json, stored->edit_history_json), id));
    // The merge takes effect only here; each earlier return leaves the transaction uncommitted.
    return tx->commit();
}

Status update_transcript_data(const std::string& id, const std::string& full_text, const std::string& raw_json,
                              const std::optional<std::string>& rendered_text) {
    TRY_STATUS(check_json("Invalid raw_json: {}", raw_json));
    // This write has never checked the table: on a database without it the statement's own
    // error is the answer.
    Db db = TRY(open_db());
    // Here ?1 is the id and the values follow, unlike the other statements, which bind the id
    // last. The completion time is replaced on every call, while status is not touched. A rendered
    // text that is given but empty is stored as empty; only an absent one falls back to the full
    // text.
    TRY_STATUS(db.execute("UPDATE simple_zevuzoreduz SET completed_at = ?2, full_text = ?3, raw_json = ?4, "
                          "rendered_text = ?5 WHERE id = ?1",
                          id, platform::rfc3339_utc_now(), full_text, raw_json, rendered_text.value_or(full_text)));
    return {};
}
}  // namespace store
