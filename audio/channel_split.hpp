#pragma once
// The channel split: one recording, above all a four-channel TRM court recording, becomes one
// cleaned mono MP3 per channel and a mono mix in a single ffmpeg pass; the channels are measured,
// the primary one picked, and the mix rebuilt with per-channel gains where the levels differ. The
// command, its job twin, the import's split job, the playback repair and golden runs all call it.
#include <optional>
#include <string>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/app.hpp"
#include "platform/json.hpp"

namespace audio {
struct SplitInput {
    std::string path;                          // handed to ffprobe and ffmpeg unchanged
    std::optional<std::string> transcript_id;  // trimmed; blank counts as absent
    std::optional<bool> skip_persist;
};

// The split record: all, asrMixNormalized, channelAnalysis, channelCount, channelLayout,
// channelWavs, channels, dir, duration, ffmpegPassCount, primaryChannel, probe, splitDurationMs,
// splitMode, suggestedAsrMixGains. With a transcript and no skip-persist flag it is also stored as
// the transcript's playback; a failure to store is logged and does not fail the split. In a golden
// run the reply lacks probe, channelAnalysis, channelWavs and suggestedAsrMixGains.
Result<platform::json> split_audio_channels_impl(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input);

// The single pass's filter graph for `channels` channels of a recording of `duration` seconds:
// one cleaned, faded chain per channel ("[ch{i}]") and the mix ("[mix]").
std::string split_filter_graph(int channels, double duration);
}  // namespace audio
