/*
 * Reads two kinds of stored records back from JSON, audio chunks and waveform peaks. Each public
 * function holds a table that ties a key to a struct member and a value reader, and hands the
 * JsonReader to that table. The two local readers narrow numbers to the unsigned 32-bit and float
 * types that the peaks use.
 */
#include "package/stored_records.hpp"

#include <fmt/format.h>
#include <limits>

namespace tavik_document {
using store::AudioChunkInsert;
using platform::JsonReader;

Result<AudioChunkInsert> read_audio_chunk_insert(JsonReader& r) {
    using platform::field;
    using platform::required_field;
    // Static, so the table is built on the first call and shared by later ones; it holds no data
    // of the record being read.
    static const platform::JsonRecord<AudioChunkInsert> record(
        "AudioChunkInsert",
        {
            required_field("channelIndex", &AudioChunkInsert::channelIndex, platform::read_json_i32),
            required_field("chunkIndex", &AudioChunkInsert::chunkIndex, platform::read_json_i32),
            required_field("filePath", &AudioChunkInsert::filePath, platform::read_json_string),
            required_field("globalStartSec", &AudioChunkInsert::globalStartSec, platform::read_json_f64),
            required_field("globalEndSec", &AudioChunkInsert::globalEndSec, platform::read_json_f64),
            required_field("durationSec", &AudioChunkInsert::durationSec, platform::read_json_f64),
            field("sourceFile", &AudioChunkInsert::sourceFile, platform::optional_of(platform::read_json_string)),
        });
    return record.read(r);
}

namespace {
Result<std::uint32_t> read_bins(JsonReader& r) {
    auto bins = TRY(platform::read_json_i64(r));
    // Reading into a signed 64-bit integer first lets out-of-range numbers reach this test instead
    // of wrapping in the cast: 4294967295 passes, 4294967296 and -1 are refused.
    if (bins < 0 || bins > std::numeric_limits<std::uint32_t>::max())
        return fail(r.fault(fmt::format("invalid value: integer `{}`, expected u32", bins)));
    return static_cast<std::uint32_t>(bins);
}

Result<float> read_f32(JsonReader& r) {
    // The kind of value is looked at before it is read, so that the error for a string or a list
    // names f32, the type wanted here.
    if (r.next() != JsonReader::Next::Number) return fail(r.wrong_type("f32"));
    // Goes through double and rounds to the nearest float: 0.5 stays exact, 0.1 does not.
    return static_cast<float>(TRY(platform::read_json_f64(r)));
}
}  // namespace

Result<analysis::WaveformPeaksDto> read_waveform_peaks(JsonReader& r) {
    using analysis::WaveformPeaksDto;
    using platform::required_field;
    // read_f32 is applied to the elements of both lists, so one element that is not a number fails
    // the whole record.
    static const platform::JsonRecord<WaveformPeaksDto> record(
        "WaveformPeaksDto", {
                                required_field("bins", &WaveformPeaksDto::bins, read_bins),
                                required_field("duration", &WaveformPeaksDto::duration, platform::read_json_f64),
                                required_field("min", &WaveformPeaksDto::min, platform::list_of(read_f32)),
                                required_field("max", &WaveformPeaksDto::max, platform::list_of(read_f32)),
                            });
    return record.read(r);
}
}  // namespace tavik_document
