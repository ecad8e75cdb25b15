#pragma once
// Waveform peaks decoded from audio files: of a whole file mixed to one signal, of one channel, of
// a list of channel files, and of consecutive chunk files joined end to end. All of them block
// while decoding and touch no database; callers run them off the runtime's workers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace platform {
class Runtime;
}

namespace analysis {
struct WaveformPeaksDto {
    std::uint32_t bins = 0;  // the length of min and of max
    double duration = 0;     // decoded frames / sample rate, in seconds
    std::vector<float> min, max;
};

// {bins, duration, min, max} in that order; each value in the shortest form that reads back as the
// same 32-bit float (one tenth is 0.1); a non-finite value is null.
platform::ordered_json peaks_dto_json(const WaveformPeaksDto& dto);
// A list of 32-bit floats written the same way.
platform::json f32_array_json(const std::vector<float>& values);

// A request clamped to lo..hi, or `absent` when there is none.
std::uint32_t clamp_bins(std::optional<std::int64_t> request, std::uint32_t absent, std::uint32_t lo, std::uint32_t hi);

// All channels of each frame averaged. 4000 bins without a request, else 100..20000.
Result<WaveformPeaksDto> decode_waveform_dto_from_path_sync(const std::string& path,
                                                            std::optional<std::int64_t> requested_bins);

// One channel (a negative index reads channel 0). 2000 bins without a request, else 100..20000.
// "Channel index {} out of range ({} channels)" before any packet is read.
Result<WaveformPeaksDto> compute_waveform_peaks_for_channel_sync(const std::string& path, std::int32_t channel_index,
                                                                 std::optional<std::int64_t> requested_bins);

// Channel 0 of every file, two files at a time on the runtime's blocking pool, as one object keyed
// by list position ("0", "1", ... in text order) with records {bins, duration, max, min} whose
// values are the 32-bit floats widened to 64 bits. Files that fail, and decodes that throw, are
// logged and left out.
platform::json decode_all_channel_peaks_parallel(platform::Runtime& runtime, const std::vector<std::string>& paths,
                                                 std::int64_t bins_per_file);

// The chunks decoded on the runtime's blocking pool, a few at a time, and the records joined in
// list order: each chunk contributes its full bin count. The first failure in list order is the
// answer; no chunk decode is left running when it returns.
Result<WaveformPeaksDto> compute_stitched_mix_chunk_peaks_sync(platform::Runtime& runtime,
                                                               const std::vector<std::string>& chunk_paths,
                                                               std::int32_t channel_index, std::int64_t bins_per_chunk);
}  // namespace analysis
