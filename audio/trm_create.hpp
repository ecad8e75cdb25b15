#pragma once
// A four-channel TRM recording (AAC at 44.1 kHz in an MP4 container) assembled from up to four
// channel files, one per output channel; a channel without a file is silence. Every source is
// padded to the longest one.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
// Slot i is channel i + 1 of the output: a trimmed path, or nothing for silence.
using ChannelSlots = std::array<std::optional<std::string>, 4>;

// The first four entries, trimmed; null and blank entries are silent slots.
ChannelSlots channel_slots(const std::vector<std::optional<std::string>>& entries);

// The channel count of each slot's source.
using SlotChannels = std::array<int, 4>;

// How a source of `channels` channels becomes one: a mono source as it is, any other as the mean
// of its channels ("0.5*c0+0.5*c1"), so that every source keeps its level.
std::string source_down_mix(int channels);

// The graph that down-mixes each present slot, pads it to `duration` ("125.500000") and fills the
// others with silence of that length, merged in slot order into "[out]".
std::string trm_creation_filter_graph(const ChannelSlots& slots, const SlotChannels& channels, const std::string& duration);

// {channelLayout, channels, durationSec, outputPath, sampleRate}. The file is written beside the
// output path and replaces what is there only once it is checked: audio, four channels, as long
// as the longest source. "Output path is required", "At least one channel MP3 path is required",
// "Failed to create TRM output dir: {}", "Channel file not found: {}", the gate's error, "ffmpeg
// create TRM exited with code {}. {}", "ffmpeg reported success but TRM output file is missing",
// the probe's error, "TRM output holds no audio stream", "TRM output has {} channel(s); expected
// 4", "TRM output lasts {:.2f} s but its longest source lasts {:.2f} s", "Failed to move {} into
// place: {}".
Result<platform::json> create_trm_from_channel_mp3s(jobs::FfmpegGate& gate,
                                                    const std::vector<std::optional<std::string>>& channel_paths,
                                                    const std::string& output_path);
}  // namespace audio
