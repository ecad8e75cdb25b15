/*
 * Sends the local transcripts, with their source files and usage events, to the service. `gather`
 * fills one `PushInput` from the store and lets the connection go; the records are then planned
 * into batches, and each batch gets its own body, posted after the one before it was answered.
 * Within a body, records point to source files by `sourceFileId`, and events to records by
 * `transcriptId`. The collected answers are merged at the end, unless a batch fails or is skipped,
 * which stops the push at once.
 */
#include "online/sync_push.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/file_names.hpp"
#include "online/merrow_request.hpp"
#include "online/sync_batches.hpp"
#include "online/sync_record.hpp"
#include "platform/files.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "platform/time.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/user_settings.hpp"

namespace online {
namespace {
using platform::json;
namespace log = platform::log;

// Used both as the project's own id and as `projectId` in records and source files, so the
// references match only while they share this constant.
constexpr const char* kProjectId = "desktop_default_project";
constexpr const char* kLocalUser = "local_user";

// The usage-event columns sent when a store's `ai_usage_events` has them.
constexpr const char* kUsageEventColumns[] = {
    "id", "clientEventId", "createdAt", "transcriptId", "executionId", "stepResultId", "recipeIdSnapshot",
    "stepIdSnapshot", "stepOrder", "kind", "provider", "model", "inputTokens", "outputTokens", "totalTokens",
    "audioSecondsBilled", "costUsd", "externalRequestId", "providerStatus", "providerCreatedAt",
    "providerStartedAt", "providerCompletedAt", "metadata", "idempotencyKey", "sourceDevice", "usageStage",
};

// Everything one push sends, gathered before the first request.
struct PushInput {
    std::string key;
    // Holds one settings object, or stays empty when the local user has no row.
    json user_settings = json::array();
    // Moved into the batch plan by the push and not to be read after that.
    std::vector<json> records;
    std::map<std::string, json> source_files;  // by id
    std::vector<json> usage_events;
    json project;
};

// Usage events from both sources, an event with a string `id` taken the first time only.
class UsageEvents {
public:
    // The first event with a given id wins, so the order of the sources matters. Events that are
    // no objects, or have no string `id`, cannot be compared and are kept even when they repeat.
    void add(json event) {
        if (event.is_object()) {
            auto id = event.find("id");
            if (id != event.end() && id->is_string() && !seen_.insert(id->get<std::string>()).second) return;
        }
        events_.push_back(std::move(event));
    }
    // Empties the collection, so it is called once, after both sources have been read.
    std::vector<json> take() { return std::move(events_); }

private:
    std::set<std::string> seen_;
    std::vector<json> events_;
};

Result<json> read_user_settings(store::Db& db) {
    auto st = TRY(db.prepare("SELECT debugConsole, defaultPromptId FROM user_settings WHERE userId = ?1 LIMIT 1"));
    TRY_STATUS(st.bind(1, kLocalUser));
    if (!TRY(st.step())) return json::array();
    // A NULL flag is sent as false, whereas a NULL or blank prompt id leaves its member out.
    json settings = {{"debugConsole", TRY(st.opt_flag(0)).value_or(false)}};
    if (auto prompt = TRY(st.opt_text(1))) {
        const std::string_view trimmed = platform::trim_white_space(*prompt);
        // The trimmed view points into `prompt`, which ends with this block, hence the copy.
        if (!trimmed.empty()) settings["defaultPromptId"] = std::string(trimmed);
    }
    return json::array({std::move(settings)});
}

std::int64_t file_size_or_zero(const std::string& path) {
    // The error-code overload keeps a missing or unreadable file from throwing; such a file is
    // sent with size 0, as an empty one is.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int64_t>(size);
}

// The transcript's local path: `source_file_path` when not NULL, else `file_url`; blank is none.
std::optional<std::string> local_path(const ZevuzoreduZyncRow& row) {
    // Only NULL falls through to `file_url`: a blank `source_file_path` beside a filled `file_url`
    // still gives no path.
    const auto& chosen = row.source_file_path ? row.source_file_path : row.file_url;
    if (!chosen || platform::trim_white_space(*chosen).empty()) return std::nullopt;
    return chosen;
}

json source_file_record(const ZevuzoreduZyncRow& row) {
    const auto path = local_path(row);
    // Identity comes from the path, so transcripts of the same audio get the same source-file id.
    // Without a path, the prefixed transcript id gives each transcript a source file of its own.
    // `checksum` is derived from this key too, not from the file's bytes.
    const std::string key = path ? *path : "tx:" + row.id;
    std::string filename = row.filename;
    std::string format = "unknown";
    if (path) {
        const auto name = platform::final_file_name(*path);
        // The name is cut from a path and may not be UTF-8, so it is checked before it goes into
        // JSON.
        filename = name && platform::is_valid_utf8(*name) ? *name : "unknown";
        // A name ending in "." has an empty extension, which counts as none.
        if (auto ext = name ? desktop::lowercase_extension(*name) : std::nullopt; ext && !ext->empty()) format = *ext;
    }
    return {
        {"channels", nullptr},
        {"checksum", stable_sync_id("ck", key)},
        {"createdAt", row.created_at},
        {"duration", nullptr},
        {"filePath", path ? *path : "(no local file) " + row.id},
        {"fileSize", path ? file_size_or_zero(*path) : 0},
        {"filename", std::move(filename)},
        {"format", std::move(format)},
        {"id", stable_sync_id("sf", key)},
        {"projectId", kProjectId},
        {"sampleRate", nullptr},
    };
}

Status read_transcripts(store::Db& db, PushInput& in, UsageEvents& events) {
    auto st = TRY(db.prepare(sync_rows_query()));
    while (TRY(st.step())) {
        const ZevuzoreduZyncRow row = TRY(read_sync_row(st));
        // Embedded events that do not parse, or are no array, are passed over; the transcript
        // itself is still sent.
        if (row.usage_events && !row.usage_events->empty())
            if (auto embedded = platform::parse_json(*row.usage_events); embedded && embedded->is_array())
                for (json& event : *embedded) events.add(std::move(event));
        json file = source_file_record(row);
        // Copied out before `file` is moved, since the record below needs it too.
        const std::string id = file["id"];
        // Keeps the first record for an id. Rows come newest first, so a shared source file takes
        // its `createdAt` from the newest transcript.
        in.source_files.try_emplace(id, std::move(file));
        in.records.push_back(build_transcript_sync_json(kProjectId, row, id));
    }
    return {};
}

// A cell of `ai_usage_events` as JSON: no text is parsed, a non-finite REAL and a BLOB are null.
json usage_cell(const store::Statement& row, int i) {
    switch (row.column_type(i)) {
        case store::ColumnType::Integer: return *row.i64(i);
        case store::ColumnType::Real: {
            const double v = *row.f64(i);
            // JSON has no number for infinity or NaN.
            return std::isfinite(v) ? json(v) : json(nullptr);
        }
        case store::ColumnType::Text: return row.text(i).value_or(std::string());
        default: return nullptr;
    }
}

// The rows of `ai_usage_events`, when the store has it, with only the known columns. Whatever
// cannot be prepared or read is left out: these events are extras beside the transcripts.
Status read_usage_table(store::Db& db, UsageEvents& events) {
    auto exists = TRY(db.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name='ai_usage_events' LIMIT 1"));
    if (!TRY(exists.step())) return {};

    std::vector<std::string> columns;
    if (auto info = db.prepare("PRAGMA table_info(ai_usage_events)")) {
        // In SQLite's `table_info` rows, position 0 is the column's index and position 1 its name.
        const int name_pos = 1;
        while (info->step().value_or(false)) {
            auto name = info->text(name_pos);
            // Only names from the fixed list reach the query text below, whatever other columns
            // the table has.
            if (name && std::ranges::find(kUsageEventColumns, *name) != std::end(kUsageEventColumns))
                columns.push_back(*name);
        }
    }
    if (columns.empty()) return {};
    std::string list;
    // Columns `id` and `kind` give "id", "kind", with the quotes as part of the SQL.
    for (const auto& c : columns) list += (list.empty() ? "\"" : ", \"") + c + "\"";
    // Sorting needs `createdAt`: a table without that column fails to prepare and adds no events.
    auto rows = db.prepare("SELECT " + list + " FROM ai_usage_events ORDER BY datetime(createdAt) DESC");
    if (!rows) return {};
    // A failing step ends the loop, and the events read up to then are kept.
    for (auto more = rows->step(); more && *more; more = rows->step()) {
        json event = json::object();
        for (size_t i = 0; i < columns.size(); ++i) event[columns[i]] = usage_cell(*rows, static_cast<int>(i));
        events.add(std::move(event));
    }
    return {};
}

json project_record() {
    json project = {{"description", "Synthetic desktop project for sync batch payloads"},
                    {"id", kProjectId},
                    {"name", "Desktop Local Imports"}};
    project["createdAt"] = platform::rfc3339_utc_now();
    project["updatedAt"] = platform::rfc3339_utc_now();
    return project;
}

// Both tables are ensured before they are read. Transcripts come before the usage table, so when
// an event is in both, the copy embedded in the transcript is the one kept. The store closes when
// this returns.
Result<PushInput> gather() {
    PushInput in;
    store::Db db = TRY(store::open_db());
    TRY_STATUS(store::ensure_user_settings_table(db));
    TRY_STATUS(store::ensure_zevuzoreduz_table(db));
    in.key = TRY(read_merrow_key(db));
    in.user_settings = TRY(read_user_settings(db));
    UsageEvents events;
    TRY_STATUS(read_transcripts(db, in, events));
    TRY_STATUS(read_usage_table(db, events));
    in.usage_events = events.take();
    in.project = project_record();
    return in;
}

bool string_member_in(const json& value, const char* key, const std::set<std::string>& ids) {
    if (!value.is_object()) return false;
    auto m = value.find(key);
    return m != value.end() && m->is_string() && ids.contains(m->get<std::string>());
}

bool has_string_member(const json& value, const char* key) {
    if (!value.is_object()) return false;
    auto m = value.find(key);
    return m != value.end() && m->is_string();
}

// Builds the body for one batch. A source file is listed once per body, however many of the
// batch's records share it, but appears again in a later batch that also refers to it. The project
// and user settings travel in the first body only.
json batch_body(const PushInput& in, const SyncBatch& batch, bool first, const std::string& pushed_at) {
    std::set<std::string> transcript_ids;
    json files = json::array();
    std::set<std::string> named;
    for (const json& record : batch) {
        transcript_ids.insert(record["id"].get<std::string>());
        const std::string file_id = record["sourceFileId"];
        auto file = in.source_files.find(file_id);
        if (file != in.source_files.end() && named.insert(file_id).second) files.push_back(file->second);
    }
    json events = json::array();
    // With transcripts t1 and t2 in the batch, an event for t1 goes in and one for t9 does not.
    // Events without a string `transcriptId` belong to no batch and go with the first, so they are
    // sent once.
    for (const json& event : in.usage_events)
        if (string_member_in(event, "transcriptId", transcript_ids) || (first && !has_string_member(event, "transcriptId")))
            events.push_back(event);

    json body = {{"device", "desktop"},
                 {"pushedAt", pushed_at},
                 {"sourceFiles", std::move(files)},
                 {"usageEvents", std::move(events)},
                 {"zevuzoreduz", batch}};
    if (first) {
        body["projects"] = json::array({in.project});
        body["userSettings"] = in.user_settings;
    }
    return body;
}
}  // namespace

Result<json> merrow_push_local_zevuzoreduz() {
    PushInput in = TRY(gather());
    // Taken before the records are moved into the plan on the next line.
    const size_t total = in.records.size();
    std::vector<SyncBatch> plan = chunk_zevuzoreduz_for_sync(std::move(in.records), kSyncBatchByteLimit, kSyncBatchItemLimit);
    log::info(log::tags::kSync, fmt::format("push batch plan chunks={} totalZevuzoreduz={} usageEvents={}",
                                            std::max<size_t>(plan.size(), 1), total, in.usage_events.size()));

    const std::string base = TRY(merrow_service_base());
    // One time for the whole push, so its batches carry the same `pushedAt`.
    const std::string pushed_at = platform::rfc3339_utc_now();
    if (plan.empty()) {
        // No transcript: one body carries the project, the settings and every event.
        json body = batch_body(in, {}, true, pushed_at);
        // For an empty batch, `batch_body` picks only events without a string `transcriptId`; the
        // full list replaces that choice.
        body["usageEvents"] = in.usage_events;
        return merge_sync_batch_responses({TRY(merrow_post_sync_batch(base, in.key, body))});
    }
    std::vector<json> answers;
    // With small records, 90 transcripts go as 40, 40 and 10. An error returns at once: batches
    // already accepted stay with the service, and their answers are dropped.
    for (size_t i = 0; i < plan.size(); ++i) {
        json answer = TRY(merrow_post_sync_batch(base, in.key, batch_body(in, plan[i], i == 0, pushed_at)));
        // A missing `skipped` reads as null and does not match. On a match the later batches are
        // not sent, and this answer is returned in place of a merged summary.
        if (answer.is_object() && answer.value("skipped", json()) == json(true)) return answer;
        answers.push_back(std::move(answer));
    }
    return merge_sync_batch_responses(answers);
}
}  // namespace online
