#pragma once
// The two ffprobe queries. ffprobe is never gated: probes run at once, whatever ffmpeg is doing.
#include <string>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace jobs {
// Streams (index, codec_type, channels, channel_layout) and format duration as ffprobe's JSON,
// unchanged. "Failed to run ffprobe: {}", ffprobe's standard error, "ffprobe JSON parse error: {}".
Result<platform::json> ffprobe_audio(const std::string& path);
// The same document with each stream's codec_name and sample_rate as well, for the joins, which
// must know whether their inputs share one format.
Result<platform::json> ffprobe_audio_format(const std::string& path);

// The duration in seconds, always above 0. "ffprobe duration failed: {}", ffprobe's standard error,
// "ffprobe returned invalid duration for {path}".
Result<double> probe_audio_duration_sec(const std::string& path);

// The length of a recording in seconds, for checks that must not be misled: ffprobe's reading
// where it is exact; where ffprobe only estimates it from the bitrate (an MP3 without a Xing
// header, whose 60 s may read as 243 s or as 16 s) or cannot tell, the length found by decoding the
// first audio stream to its end, under one gate permit. ffprobe's and ffmpeg's failure texts, or
// "no audio could be decoded".
Result<double> measured_audio_duration_sec(FfmpegGate& gate, const std::string& path);
}  // namespace jobs
