/*
 * Builds the two transcript lists as JSON arrays straight from query rows, with no Transcript in
 * between. Each list pairs a SELECT with a table of keys and kinds; read_list walks the two side
 * by side by position, and read_value converts one column at a time. A change to a list therefore
 * touches both its SELECT and its table, at the same place in each. The first value that cannot be
 * read fails the whole list.
 */
#include "store/transcript_lists.hpp"

#include <cmath>
#include <span>

#include "store/db.hpp"
#include "store/schema.hpp"

namespace store {
namespace {
// Tells read_value which accessor reads the column and what JSON comes out. The Opt kinds can end
// as null; Text and Flag go through the accessors for values that must be there.
enum class Kind { Text, OptText, OptNumber, OptInt, Flag, OptArray };

struct ListColumn {
    const char* key;
    Kind kind;
};

// Result column n fills key n.
constexpr ListColumn kSummary[] = {
    {"id", Kind::Text},
    {"filename", Kind::Text},
    {"status", Kind::Text},
    {"createdAt", Kind::Text},
    {"completedAt", Kind::OptText},
    {"errorMessage", Kind::OptText},
    {"duration", Kind::OptNumber},
    {"fullText", Kind::OptText},
    {"hasRawJson", Kind::Flag},
    {"fileUrl", Kind::OptText},
    {"sourceFilePath", Kind::OptText},
    {"caseTitle", Kind::OptText},
    {"scheduledStartAt", Kind::OptText},
    {"reviewerStatus", Kind::OptText},
    {"progressPercent", Kind::OptNumber},
    {"wordCountFinal", Kind::OptInt},
    {"stepResults", Kind::OptText},
    {"channelFiles", Kind::OptText},
    {"chunkProgress", Kind::OptText},
    {"totalAiCostUsd", Kind::OptNumber},
    {"openedFromPath", Kind::OptText},
    {"sourceRecordings", Kind::OptArray},
};

// "sourceRecordings": the recordings a hearing of several was imported from, as its notes list them
// (null for one recording, or notes that are not JSON).
constexpr const char* kSummarySql =
    "SELECT id, filename, status, created_at, completed_at, error_message, duration, full_text, CASE WHEN raw_json "
    "IS NOT NULL AND length(raw_json) > 2 THEN 1 ELSE 0 END, file_url, source_file_path, case_title, "
    "scheduled_start_at, reviewer_status, progress_percent, word_count_final, step_results, channel_files, "
    "chunk_progress, total_ai_cost_usd, opened_from_path, CASE WHEN json_valid(notes_json) THEN "
    "json_extract(notes_json, '$.sourceRecordings') END FROM simple_zevuzoreduz ORDER BY created_at DESC";

// Entries follow the order of kLightSql: hasStepResults is the ninth entry here because
// has_step_results is the ninth name selected there. A swap of two entries of the same kind would
// go unnoticed and put values under the wrong keys.
constexpr ListColumn kLight[] = {
    {"id", Kind::Text},
    {"filename", Kind::Text},
    {"status", Kind::Text},
    {"createdAt", Kind::Text},
    {"completedAt", Kind::OptText},
    {"errorMessage", Kind::OptText},
    {"duration", Kind::OptNumber},
    {"hasRawJson", Kind::Flag},
    {"hasStepResults", Kind::Flag},
    {"hasChannelFiles", Kind::Flag},
    {"fileUrl", Kind::OptText},
    {"sourceFilePath", Kind::OptText},
    {"caseTitle", Kind::OptText},
    {"scheduledStartAt", Kind::OptText},
    {"reviewerStatus", Kind::OptText},
    {"progressPercent", Kind::OptNumber},
    {"wordCountFinal", Kind::OptInt},
    {"chunkProgress", Kind::OptText},
    {"totalAiCostUsd", Kind::OptNumber},
    {"openedFromPath", Kind::OptText},
};

// The side table kept by the schema's triggers holds these columns and flags only, so the list
// reads no large value of the transcripts table.
constexpr const char* kLightSql =
    "SELECT id, filename, status, created_at, completed_at, error_message, duration, has_raw_json, "
    "has_step_results, has_channel_files, file_url, source_file_path, case_title, scheduled_start_at, "
    "reviewer_status, progress_percent, word_count_final, chunk_progress, total_ai_cost_usd, opened_from_path "
    "FROM zevuzoreduz_list_light ORDER BY created_at DESC";

Result<platform::ordered_json> read_value(const Statement& st, int index, Kind kind) {
    switch (kind) {
        case Kind::Text: return platform::ordered_json(TRY(st.text(index)));
        case Kind::OptText: return platform::or_null(TRY(st.opt_text(index)));
        case Kind::OptNumber: {
            auto v = TRY(st.opt_f64(index));
            // JSON has no infinity or NaN, so such a number becomes null, like an absent one.
            return v && std::isfinite(*v) ? platform::ordered_json(*v) : platform::ordered_json(nullptr);
        }
        case Kind::OptInt: return platform::or_null(TRY(st.opt_i32(index)));
        case Kind::Flag: return platform::ordered_json(TRY(st.i32(index)) != 0);
        case Kind::OptArray: {
            auto v = TRY(st.opt_text(index));
            if (!v) return platform::ordered_json(nullptr);
            // With exceptions off, text that does not parse gives a discarded value, which is no
            // array and so ends as null. Notes of {"sourceRecordings":["a","b"]} yield the array,
            // while {"sourceRecordings":"a"} extracts the bare text a and yields null.
            auto parsed = platform::ordered_json::parse(*v, nullptr, false);
            return parsed.is_array() ? parsed : platform::ordered_json(nullptr);
        }
    }
    // Each Kind returns inside the switch; this answers only a value outside the enum.
    return platform::ordered_json(nullptr);
}

enum class Source { Table, SideTable };

Result<platform::ordered_json> read_list(const char* sql, std::span<const ListColumn> columns, Source source) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    // Only the light statement names the side table, so only that list ensures it, and does so
    // once the main table is there.
    if (source == Source::SideTable) TRY_STATUS(ensure_list_light_table(db));
    auto st = TRY(db.prepare(sql));
    platform::ordered_json rows = platform::ordered_json::array();
    while (TRY(st.step())) {
        platform::ordered_json row = platform::ordered_json::object();
        // i is both the result column and the index of its key, so the span must not be longer
        // than the statement's select list.
        for (size_t i = 0; i < columns.size(); ++i)
            row[columns[i].key] = TRY(read_value(st, static_cast<int>(i), columns[i].kind));
        rows.push_back(std::move(row));
    }
    return rows;
}
}  // namespace

Result<platform::ordered_json> get_all_zevuzoreduz_summary_sync() { return read_list(kSummarySql, kSummary, Source::Table); }
Result<platform::ordered_json> get_all_zevuzoreduz_summary_light_sync() { return read_list(kLightSql, kLight, Source::SideTable); }
// Hands out the same text that the light list runs, so a measurement cannot drift from the real
// query. It points to a constant that lives as long as the program.
const char* summary_light_statement() { return kLightSql; }
}  // namespace store
