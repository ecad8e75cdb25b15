/*
 * Stores and reads the chunk rows of a transcript and heals the set when files have vanished from
 * disk. Saving and healing both end in replace_rows, which swaps a transcript's whole set in one
 * transaction. Reading checks each row's file, drops the rows without one, asks for a substitute
 * mix row built from the transcript's playback columns, sorts, and may write the result back. The
 * table is created on demand by get_audio_chunks and save_audio_chunks; the repair and persist
 * functions expect a connection on which that has happened.
 */
#include "store/audio_chunks.hpp"

#include <algorithm>
#include <set>
#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "platform/uuid.hpp"

namespace store {
namespace {
constexpr std::int32_t kMixChannel = -1;

constexpr const char* kSelectRows =
    "SELECT id, transcriptId, channelIndex, chunkIndex, filePath, globalStartSec, globalEndSec, durationSec, "
    "sourceFile, createdAt FROM audio_chunks WHERE transcriptId = ?1 ORDER BY channelIndex, chunkIndex";
constexpr const char* kDeleteRows = "DELETE FROM audio_chunks WHERE transcriptId = ?1";
constexpr const char* kInsertRow =
    "INSERT INTO audio_chunks (id, transcriptId, channelIndex, chunkIndex, filePath, globalStartSec, globalEndSec, "
    "durationSec, sourceFile) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kSelectPlayback = "SELECT file_url, channel_files, duration FROM simple_zevuzoreduz WHERE id = ?1 LIMIT 1";

Result<Db> open_with_table() {
    Db db = TRY(open_db());
    TRY_STATUS(db.exec_batch(kAudioChunksTableBatch));
    return db;
}

// Columns are read by position, so their numbers must follow the order in kSelectRows. Only
// sourceFile and createdAt are read as optional, the two that the table allows to be null.
Result<AudioChunkRow> read_row(const Statement& st) {
    AudioChunkRow row;
    row.id = TRY(st.text(0));
    row.transcriptId = TRY(st.text(1));
    row.channelIndex = TRY(st.i32(2));
    row.chunkIndex = TRY(st.i32(3));
    row.filePath = TRY(st.text(4));
    row.globalStartSec = TRY(st.f64(5));
    row.globalEndSec = TRY(st.f64(6));
    row.durationSec = TRY(st.f64(7));
    row.sourceFile = TRY(st.opt_text(8));
    row.createdAt = TRY(st.opt_text(9));
    return row;
}

Result<std::vector<AudioChunkRow>> read_rows(Db& db, const std::string& transcript_id) {
    auto st = TRY(db.prepare(kSelectRows));
    TRY_STATUS(st.bind(1, transcript_id));
    std::vector<AudioChunkRow> rows;
    while (TRY(st.step())) rows.push_back(TRY(read_row(st)));
    return rows;
}

bool file_present(const std::string& path) {
    // A NUL byte would cut the path short and test another file.
    return path.find('\0') == std::string::npos && platform::exists_following_links(path);
}

bool not_blank(const std::string& text) { return !platform::trim_white_space(text).empty(); }

// Deletes the transcript's rows and inserts the given ones in one transaction (the caller's, when
// it holds one): any failing insert rolls the deletion back with it.
Status replace_rows(Db& db, const std::string& transcript_id, const std::vector<AudioChunkRow>& rows) {
    // Stays empty when the caller already holds a transaction: then nothing is committed here, and
    // after an error it is for the caller to roll back.
    std::optional<Transaction> tx;
    if (!db.in_transaction()) tx.emplace(TRY(db.begin_immediate()));
    // The old rows must go first, because the unique key on transcript, channel and position would
    // refuse a new row in the same place.
    TRY_STATUS(db.execute(kDeleteRows, transcript_id));
    auto insert = TRY(db.prepare(kInsertRow));
    for (const auto& row : rows) {
        // One prepared statement serves all rows, so it is reset before the next row's values are
        // bound.
        TRY_STATUS(insert.reset());
        // The row is filed under the transcript_id argument, whatever its own transcriptId says.
        // Its createdAt is not bound either, so the column default applies.
        std::string id = not_blank(row.id) ? row.id : platform::uuid_v4();
        TRY_STATUS(insert.bind_all(id, transcript_id, row.channelIndex, row.chunkIndex, row.filePath,
                                   row.globalStartSec, row.globalEndSec, row.durationSec, row.sourceFile));
        TRY_STATUS(insert.execute());
    }
    return tx ? tx->commit() : Status{};
}

// Where the transcript's playback file is and how long it lasts, as far as its row tells.
struct Playback {
    std::optional<std::string> path;
    double duration = 0;
};

// Refines what the row's plain columns already gave: a value here replaces the earlier one only
// when it is usable. Text that does not parse, or is not an object, changes nothing.
void apply_channel_files(Playback& playback, const std::string& channel_files) {
    auto parsed = platform::parse_json(channel_files);
    if (!parsed || !parsed->is_object()) return;
    const platform::json& files = *parsed;
    if (auto mix = files.find("allMixPath"); mix != files.end() && mix->is_string() && not_blank(mix->get<std::string>()))
        playback.path = mix->get<std::string>();
    // A present total hides the older key, even when it is no number.
    auto length = files.find("totalDurationSec");
    // With a column duration of 60 and {"totalDurationSec": "x", "duration": 90}, the lookup stops
    // at the text "x", which is no number, and 60 stays.
    if (length == files.end()) length = files.find("duration");
    if (length != files.end() && length->is_number() && length->get<double>() > 0) playback.duration = length->get<double>();
}
}  // namespace

// ordered_json keeps keys in the order they are assigned, so the order of these lines is the order
// of the reply.
platform::ordered_json audio_chunk_row_to_json(const AudioChunkRow& row) {
    platform::ordered_json out = platform::ordered_json::object();
    out["id"] = row.id;
    out["transcriptId"] = row.transcriptId;
    out["channelIndex"] = row.channelIndex;
    out["chunkIndex"] = row.chunkIndex;
    out["filePath"] = row.filePath;
    out["globalStartSec"] = row.globalStartSec;
    out["globalEndSec"] = row.globalEndSec;
    out["durationSec"] = row.durationSec;
    out["sourceFile"] = platform::or_null(row.sourceFile);
    out["createdAt"] = platform::or_null(row.createdAt);
    return out;
}

Result<std::vector<AudioChunkRow>> repair_missing_mix_chunks_from_playback(Db& db, const std::string& transcript_id,
                                                                           const std::vector<AudioChunkRow>& remaining) {
    const auto is_mix = [](const AudioChunkRow& r) { return r.channelIndex == kMixChannel; };
    // An empty result means there is nothing to add, here and in the returns below; an error comes
    // only from the database calls. The new row is merely returned, and storing it is left to the
    // caller.
    if (std::any_of(remaining.begin(), remaining.end(), is_mix)) return std::vector<AudioChunkRow>{};

    Playback playback;
    {
        auto st = TRY(db.prepare(kSelectPlayback));
        TRY_STATUS(st.bind(1, transcript_id));
        if (!TRY(st.step())) return std::vector<AudioChunkRow>{};
        auto file_url = TRY(st.opt_text(0));
        auto channel_files = TRY(st.opt_text(1));
        playback.duration = TRY(st.opt_f64(2)).value_or(0);
        // The file URL is taken first so that a mix path among the channel files, applied next,
        // can override it.
        if (file_url && not_blank(*file_url)) playback.path = file_url;
        if (channel_files) apply_channel_files(playback, *channel_files);
    }
    // A row for a file that is not there would be dropped again at the next read.
    if (!playback.path || !file_present(*playback.path)) return std::vector<AudioChunkRow>{};

    double duration = playback.duration;
    // Written as a negated comparison so that NaN also counts as unknown. The fallback is the
    // latest end among the remaining rows: ends of 30, 60 and 45 seconds give 60. With no
    // remaining rows it stays 0 and no mix is made.
    if (!(duration > 0)) {
        duration = 0;
        for (const auto& row : remaining) duration = std::max(duration, row.globalEndSec);
    }
    if (!(duration > 0)) return std::vector<AudioChunkRow>{};

    platform::log::info(platform::log::tags::kAudio, fmt::format(
        "get_audio_chunks: repaired mix chunk from playback path transcriptId={} path={} duration={:.1f}s",
        transcript_id, *playback.path, duration));
    AudioChunkRow mix;
    mix.id = platform::uuid_v4();
    mix.transcriptId = transcript_id;
    mix.channelIndex = kMixChannel;
    // A single chunk stands for the whole recording, so it has position 0 and runs from 0 to the
    // full duration.
    mix.chunkIndex = 0;
    mix.filePath = *playback.path;
    mix.globalStartSec = 0;
    mix.globalEndSec = duration;
    mix.durationSec = duration;
    return std::vector<AudioChunkRow>{std::move(mix)};
}

Status persist_repaired_audio_chunks(Db& db, const std::string& transcript_id, const std::vector<AudioChunkRow>& rows) {
    return replace_rows(db, transcript_id, rows);
}

Result<std::vector<AudioChunkRow>> get_audio_chunks(const std::string& transcript_id) {
    Db db = TRY(open_with_table());
    std::vector<AudioChunkRow> read = TRY(read_rows(db, transcript_id));
    // A transcript that never had chunk rows gets none from its playback file; repair needs at
    // least one stored row.
    if (read.empty()) return read;

    std::vector<AudioChunkRow> kept;
    for (const auto& row : read)
        if (file_present(row.filePath)) kept.push_back(row);
    const std::size_t missing = read.size() - kept.size();
    // With every file in place the rows go back as read, even if none of them is a mix row.
    if (missing == 0) return read;

    platform::log::info(platform::log::tags::kAudio, fmt::format(
        "get_audio_chunks: {} of {} chunk row(s) missing on disk for transcriptId={}", missing,
        read.size(), transcript_id));
    if (auto mix = repair_missing_mix_chunks_from_playback(db, transcript_id, kept); mix)
        kept.insert(kept.end(), mix->begin(), mix->end());
    // The repaired mix was appended at the end and has to move to its place: (0,0), (0,1), (-1,0)
    // becomes (-1,0), (0,0), (0,1).
    std::stable_sort(kept.begin(), kept.end(), [](const AudioChunkRow& a, const AudioChunkRow& b) {
        return a.channelIndex != b.channelIndex ? a.channelIndex < b.channelIndex : a.chunkIndex < b.chunkIndex;
    });
    // Four rows read, two files gone and a mix added leave three, so the table is rewritten. One
    // lost mix row replaced by one new row keeps the count, and the table stays as it was. When
    // nothing is left the stored rows are not deleted, so they count again if their files return.
    if (!kept.empty() && kept.size() != read.size()) (void)persist_repaired_audio_chunks(db, transcript_id, kept);
    return kept;
}

Status save_audio_chunks(const std::string& transcript_id, const std::vector<AudioChunkInsert>& chunks) {
    Db db = TRY(open_db());
    return save_audio_chunks(db, transcript_id, chunks);
}

// An empty list is valid and simply deletes the transcript's rows. Repeated channel and position
// pairs are not looked for here: the insert fails on them, and check_audio_chunk_keys can tell
// beforehand.
Status save_audio_chunks(Db& db, const std::string& transcript_id, const std::vector<AudioChunkInsert>& chunks) {
    TRY_STATUS(db.exec_batch(kAudioChunksTableBatch));
    std::vector<AudioChunkRow> rows;
    rows.reserve(chunks.size());
    for (const auto& c : chunks) {
        // The values are matched to AudioChunkRow's members by position, so reordering that struct
        // means changing this line too.
        rows.push_back({platform::uuid_v4(), transcript_id, c.channelIndex, c.chunkIndex, c.filePath, c.globalStartSec,
                        c.globalEndSec, c.durationSec, c.sourceFile, std::nullopt});
    }
    return replace_rows(db, transcript_id, rows);
}

Status check_audio_chunk_keys(const std::vector<AudioChunkInsert>& chunks) {
    std::set<std::pair<std::int32_t, std::int32_t>> keys;
    // emplace reports false when the pair is already in the set, so (0,1), (0,2), (0,1) fails at
    // the third chunk, naming channel 0 chunk 1.
    for (const auto& c : chunks)
        if (!keys.emplace(c.channelIndex, c.chunkIndex).second)
            return fail(fmt::format("two audio chunks are channel {} chunk {}", c.channelIndex, c.chunkIndex));
    return {};
}

const commands::RecordTable<AudioChunkInsert>& audio_chunk_insert_table() {
    using commands::field;
    using P = commands::Presence;
    // Built on the first call and kept for the life of the process, which is why a reference can
    // be returned.
    static const commands::RecordTable<AudioChunkInsert> table{
        "AudioChunkInsert",
        {
            field("channelIndex", &AudioChunkInsert::channelIndex, P::Required),
            field("chunkIndex", &AudioChunkInsert::chunkIndex, P::Required),
            field("filePath", &AudioChunkInsert::filePath, P::Required),
            field("globalStartSec", &AudioChunkInsert::globalStartSec, P::Required),
            field("globalEndSec", &AudioChunkInsert::globalEndSec, P::Required),
            field("durationSec", &AudioChunkInsert::durationSec, P::Required),
            field("sourceFile", &AudioChunkInsert::sourceFile, P::NoValue),
        },
        7, false};
    return table;
}
}  // namespace store
