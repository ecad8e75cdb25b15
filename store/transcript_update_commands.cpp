/*
 * Turns write commands into calls on the store's update functions. Most single-column text writes
 * share one table of name, argument key and column, and one generic handler; writes with several
 * values, other types or extra rules have a function of their own. Validation is left to the
 * store, whose error becomes the command's error. A successful write answers null, except the
 * usage append, which returns the new totals.
 */
#include "store/commands.hpp"
#include "store/transcript_updates.hpp"
#include "store/usage_ledger.hpp"

namespace store {
namespace {
using commands::Call;

// Gives the writes that have nothing to report one common answer: the store's error unchanged, or
// null for success.
Result<commands::Reply> done(const Status& s) {
    if (!s) return fail(s.error());
    return commands::Reply(nullptr);
}

// One single-column command: the name it is called by, the argument that carries the new text, and
// the column that text goes to.
struct TextCommand {
    const char* name;
    const char* key;
    TextColumn column;
};

// A new text column needs an entry here and a case in text_update, which picks its statement and
// decides whether the text must be JSON.
constexpr TextCommand kTextCommands[] = {
    {"update_transcript_status", "status", TextColumn::Status},
    {"update_transcript_file_url", "fileUrl", TextColumn::FileUrl},
    {"update_transcript_match_percent", "matchPercent", TextColumn::MatchPercent},
    {"update_transcript_compare_text", "compareText", TextColumn::CompareText},
    {"update_transcript_step_results", "stepResults", TextColumn::StepResults},
    {"update_transcript_channel_files", "channelFiles", TextColumn::ChannelFiles},
    {"update_transcript_audio_analysis", "audioAnalysis", TextColumn::AudioAnalysis},
    {"update_transcript_chunk_progress", "chunkProgress", TextColumn::ChunkProgress},
    {"update_transcript_paragraphs", "paragraphsJson", TextColumn::Paragraphs},
    {"update_transcript_case_metadata", "caseMetadata", TextColumn::CaseMetadata},
    {"update_transcript_channel_peaks", "channelPeaksJson", TextColumn::ChannelPeaks},
    {"update_transcript_channel_config", "channelConfig", TextColumn::ChannelConfig},
    {"update_transcript_activity_analysis", "activityAnalysis", TextColumn::ActivityAnalysis},
    {"update_transcript_overtalk_regions", "overtalkRegions", TextColumn::OvertalkRegions},
    {"update_transcript_channel_volume_data", "channelVolumeData", TextColumn::ChannelVolumeData},
};

Result<commands::Reply> error_update(const Call& c) {
    return done(update_transcript_error(c.args.str("id"), c.args.str("errorMessage")));
}

Result<commands::Reply> duration_update(const Call& c) {
    return done(update_transcript_duration(c.args.str("id"), c.args.f64("duration")));
}

Result<commands::Reply> word_counts_update(const Call& c) {
    // Read as 64-bit so that a count such as 3000000000 reaches the store's range check as it is
    // and is refused there by column name.
    return done(update_transcript_word_counts(c.args.str("id"), c.args.i64("initial"), c.args.i64("finalCount")));
}

Result<commands::Reply> delete_row(const Call& c) { return done(delete_transcript(c.args.str("id"))); }

Result<commands::Reply> usage_ledger_update(const Call& c) {
    const auto& a = c.args;
    // Filled by position, so the arguments must stay in the order of UsageLedger's fields. Several
    // neighbours share a type, and the compiler would accept two of them swapped.
    UsageLedger ledger{a.str("usageEvents"),        a.opt_f64("totalAiCostUsd"),  a.opt_i32("totalInputTokens"),
                       a.opt_i32("totalOutputTokens"), a.opt_str("lastAiUsageAt"),  a.opt_f64("totalAsrCostUsd"),
                       a.opt_f64("totalLlmCostUsd"),  a.opt_str("costByStageJson")};
    return done(update_transcript_usage_ledger(a.str("id"), ledger));
}

Result<commands::Reply> usage_events_append(const Call& c) {
    // A failed append returns here, before a reply is built. On success the count and totals come
    // from the append's own result, so the caller need not read the row again; the events
    // themselves are not sent back.
    auto appended = TRY(append_transcript_usage_events(c.args.str("id"), c.args.str("eventsJson")));
    const UsageLedger& t = appended.ledger;
    platform::ordered_json out = platform::ordered_json::object();
    out["eventCount"] = appended.event_count;
    out["totalAiCostUsd"] = platform::or_null(t.total_ai_cost_usd);
    out["totalInputTokens"] = platform::or_null(t.total_input_tokens);
    out["totalOutputTokens"] = platform::or_null(t.total_output_tokens);
    out["lastAiUsageAt"] = platform::or_null(t.last_ai_usage_at);
    out["totalAsrCostUsd"] = platform::or_null(t.total_asr_cost_usd);
    out["totalLlmCostUsd"] = platform::or_null(t.total_llm_cost_usd);
    out["costByStageJson"] = platform::or_null(t.cost_by_stage_json);
    return commands::Reply(std::move(out));
}

Result<commands::Reply> review_update(const Call& c) {
    const auto& a = c.args;
    // Also filled by position, in the order of ReviewMetadata's fields. The optional readers
    // matter: a field left out of the call stays absent, which the store takes as "keep the stored
    // value".
    ReviewMetadata review{a.opt_str("caseTitle"),           a.opt_str("scheduledStartAt"), a.opt_str("reviewerStatus"),
                          a.opt_f64("progressPercent"),     a.opt_str("notesJson"),        a.opt_str("selectionHistoryJson"),
                          a.opt_str("checkpointsJson"),     a.opt_str("editHistoryJson")};
    return done(update_transcript_review_metadata(a.str("id"), review));
}

Result<commands::Reply> data_update(const Call& c) {
    const auto& a = c.args;
    return done(update_transcript_data(a.str("id"), a.str("fullText"), a.str("rawJson"), a.opt_str("renderedText")));
}
}  // namespace

void register_transcript_update_commands(commands::HandlerTable& table) {
    for (const auto& t : kTextCommands) {
        // The handler outlives this loop, so it holds its own copy of the entry. A call to
        // update_transcript_file_url, for example, reads "fileUrl" and writes it with
        // TextColumn::FileUrl.
        table.add(t.name, [t](const Call& c) {
            return done(update_transcript_text(t.column, c.args.str("id"), c.args.str(t.key)));
        });
    }
    table.add("update_transcript_error", error_update);
    table.add("update_transcript_duration", duration_update);
    table.add("update_transcript_word_counts", word_counts_update);
    table.add("delete_transcript", delete_row);
    table.add("update_transcript_usage_ledger", usage_ledger_update);
    table.add("append_transcript_usage_events", usage_events_append);
    table.add("update_transcript_review_metadata", review_update);
    table.add("update_transcript_data", data_update);
}
}  // namespace store
