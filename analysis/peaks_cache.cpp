/*
 * Keeps one set of mix peaks per transcript in the waveform_peaks table, with the minima and
 * maxima as JSON arrays of numbers. Reading is lenient and writing is strict: unparsable arrays
 * are read as empty, while a save is refused unless both arrays parse and have exactly the stated
 * number of bins. Each read opens its own connection; a save can also use the caller's.
 */
#include "analysis/peaks_cache.hpp"

#include <fmt/format.h>

#include "platform/json.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"

namespace analysis {
namespace {
// The table's batch runs on each open, ahead of the query, so a read does not depend on an earlier
// save having prepared the table.
Result<store::Db> open_with_table() {
    auto db = TRY(store::open_db());
    TRY_STATUS(db.exec_batch(store::kWaveformPeaksTableBatch));
    return db;
}

// The count's statement is finished before the caller writes: a read left open would make the
// write an upgrade of an old snapshot, which fails at once when another connection wrote since.
Result<std::int64_t> stored_rows(store::Db& db, const std::string& transcript_id) {
    auto count = TRY(db.query_row("SELECT COUNT(1) FROM waveform_peaks WHERE transcript_id = ?1", transcript_id));
    return count.i64(0);
}
}  // namespace

// Accepts whole numbers as well as fractions and narrows each to float. One element of another
// type fails the entire array, and an empty array is a valid, empty result.
Result<std::vector<float>> parse_f32_array(const std::string& text) {
    platform::json value = TRY(platform::parse_json(text));
    if (!value.is_array()) return fail(fmt::format("invalid type: {}, expected a sequence", value.type_name()));
    std::vector<float> out;
    out.reserve(value.size());
    for (const auto& v : value) {
        if (!v.is_number()) return fail(fmt::format("invalid type: {}, expected f32", v.type_name()));
        out.push_back(v.get<float>());
    }
    return out;
}

Result<std::optional<WaveformPeaksDto>> get_waveform_peaks(const std::string& transcript_id) {
    auto db = TRY(open_with_table());
    auto st = TRY(db.prepare("SELECT bins, duration, peaks_min, peaks_max FROM waveform_peaks WHERE transcript_id = ?1 LIMIT 1"));
    TRY_STATUS(st.bind(1, transcript_id));
    // No row is a successful answer with nothing in it; errors are left for a database that fails.
    if (!TRY(st.step())) return std::optional<WaveformPeaksDto>{};
    WaveformPeaksDto dto;
    dto.bins = static_cast<std::uint32_t>(TRY(st.i64(0)));
    dto.duration = TRY(st.f64(1));
    // A parse failure becomes an empty vector, not an error, which lets the caller treat the row
    // as absent and replace it.
    dto.min = parse_f32_array(TRY(st.text(2))).value_or(std::vector<float>{});
    dto.max = parse_f32_array(TRY(st.text(3))).value_or(std::vector<float>{});
    return std::optional<WaveformPeaksDto>(std::move(dto));
}

// With bins 3, minima "[0,0,0]" and maxima "[1,1]", both arrays parse, but the lengths 3 and 2
// differ and the check fails.
Status check_waveform_peaks(std::int64_t bins, const std::string& peaks_min, const std::string& peaks_max) {
    auto min = parse_f32_array(peaks_min);
    if (!min) return fail("Invalid peaks_min JSON: " + min.error());
    auto max = parse_f32_array(peaks_max);
    if (!max) return fail("Invalid peaks_max JSON: " + max.error());
    if (static_cast<std::int64_t>(min->size()) != bins || static_cast<std::int64_t>(max->size()) != bins)
        return fail(fmt::format("Peaks length mismatch: bins {} min {} max {}", bins, min->size(), max->size()));
    return {};
}

Status save_waveform_peaks(const std::string& transcript_id, std::int64_t bins, double duration,
                           const std::string& peaks_min, const std::string& peaks_max) {
    auto db = TRY(store::open_db());
    return save_waveform_peaks(db, transcript_id, bins, duration, peaks_min, peaks_max);
}

Status save_waveform_peaks(store::Db& db, const std::string& transcript_id, std::int64_t bins, double duration,
                           const std::string& peaks_min, const std::string& peaks_max) {
    TRY_STATUS(db.exec_batch(store::kWaveformPeaksTableBatch));
    // Comes before the count and the write, so refused peaks leave an existing row untouched.
    TRY_STATUS(check_waveform_peaks(bins, peaks_min, peaks_max));
    // One row per transcript: the first save inserts, later ones overwrite in place. The numbered
    // parameters let both statements take their values in the same order, although the update uses
    // ?1 last.
    if (TRY(stored_rows(db, transcript_id)) < 1)
        TRY_STATUS(db.execute(
            "INSERT INTO waveform_peaks (transcript_id, bins, duration, peaks_min, peaks_max) VALUES (?1, ?2, ?3, ?4, ?5)",
            transcript_id, bins, duration, peaks_min, peaks_max));
    else
        TRY_STATUS(db.execute("UPDATE waveform_peaks SET bins = ?2, duration = ?3, peaks_min = ?4, peaks_max = ?5, "
                              "updated_at = CURRENT_TIMESTAMP WHERE transcript_id = ?1",
                              transcript_id, bins, duration, peaks_min, peaks_max));
    return {};
}
}  // namespace analysis
