#include "store/editor_load.hpp"

#include "store/schema.hpp"

namespace store {
namespace {
constexpr const char* kEditorPrefix = "Failed to load transcript for editor: ";
constexpr const char* kHeavyPrefix = "Failed to load transcript heavy blobs: ";

template <class T>
Result<T> with_prefix(const char* prefix, Result<T> r) {
    if (!r) return fail(prefix + r.error());
    return r;
}

Result<Transcript> read_editor_row(Db& db, const std::string& id) {
    auto st = TRY(db.prepare("SELECT " + transcript_select_list(true) + " FROM simple_zevuzoreduz WHERE id = ?1"));
    TRY_STATUS(st.bind(1, id));
    TRY_STATUS(st.step_row());
    return transcript_from_row(st);
}

Result<TranscriptHeavyBlobs> read_heavy_row(Db& db, const std::string& id) {
    auto st = TRY(db.prepare("SELECT channel_peaks_json, channel_volume_data, overtalk_regions, usage_events, "
                             "timing_events_json FROM simple_zevuzoreduz WHERE id = ?1"));
    TRY_STATUS(st.bind(1, id));
    TRY_STATUS(st.step_row());
    TranscriptHeavyBlobs b;
    b.channel_peaks_json = TRY(st.opt_text(0));
    b.channel_volume_data = TRY(st.opt_text(1));
    b.overtalk_regions = TRY(st.opt_text(2));
    b.usage_events = TRY(st.opt_text(3));
    b.timing_events_json = TRY(st.opt_text(4));
    return b;
}

platform::ordered_json text_or_null(std::optional<std::string>&& v) {
    return v ? platform::ordered_json(std::move(*v)) : platform::ordered_json(nullptr);
}
}  // namespace

Result<Transcript> load_transcript_for_editor(Db& db, const std::string& id) {
    return with_prefix(kEditorPrefix, read_editor_row(db, id));
}

Result<TranscriptHeavyBlobs> load_transcript_heavy_blobs(Db& db, const std::string& id) {
    return with_prefix(kHeavyPrefix, read_heavy_row(db, id));
}

Result<std::optional<Transcript>> get_transcript_for_editor_sync(const std::string& id) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    auto loaded = load_transcript_for_editor(db, id);
    if (loaded) return std::optional<Transcript>(std::move(*loaded));
    // The loader's only text that mentions "no rows" is the missing-row one.
    if (loaded.error().find("no rows") != std::string::npos) return std::optional<Transcript>{};
    return fail(loaded.error());
}

Result<TranscriptHeavyBlobs> get_transcript_heavy_blobs_sync(const std::string& id) {
    Db db = TRY(open_db());
    TRY_STATUS(ensure_zevuzoreduz_table(db));
    return load_transcript_heavy_blobs(db, id);
}

platform::ordered_json heavy_blobs_to_json(TranscriptHeavyBlobs b) {
    platform::ordered_json out = platform::ordered_json::object();
    out["channelPeaksJson"] = text_or_null(std::move(b.channel_peaks_json));
    out["channelVolumeData"] = text_or_null(std::move(b.channel_volume_data));
    out["overtalkRegions"] = text_or_null(std::move(b.overtalk_regions));
    out["usageEvents"] = text_or_null(std::move(b.usage_events));
    out["timingEventsJson"] = text_or_null(std::move(b.timing_events_json));
    return out;
}
}  // namespace store
