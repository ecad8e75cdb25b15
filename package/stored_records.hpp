#pragma once
// The JSON forms a package gives the store's chunk records and the cached mix peaks: written in
// declared key order, read back by the record rules of platform/json_record.
#include "analysis/waveform_peaks.hpp"
#include "store/audio_chunks.hpp"
#include "platform/json_record.hpp"

namespace tavik_document {
// The first six keys are required; sourceFile may be absent or null.
Result<store::AudioChunkInsert> read_audio_chunk_insert(platform::JsonReader& r);

// All four keys required; bins is read as a signed 64-bit integer and refused beyond what the
// cached record holds ("invalid value: integer `{}`, expected u32").
Result<analysis::WaveformPeaksDto> read_waveform_peaks(platform::JsonReader& r);
}  // namespace tavik_document
