#pragma once
// The channel split: one recording, above all a four-channel TRM court recording, becomes one
// cleaned mono MP3 per channel and a mono mix; the channels are measured, the primary one picked,
// and the mix made with per-channel gains where the levels differ. The command, its job twin, the
// import's split job, the playback repair and golden runs all call it.
//
// The channel files are encoded by two ffmpeg processes at once (half the channels each, within
// the gate's two permits), which measure each channel with volumedetect as it goes to the
// encoder. The mix is encoded once the gains are known: the gain remix when the levels differ,
// else the plain mix. Everything is written under temporary names in the output folder and moved
// into place only when the whole split has succeeded, so an interrupted split leaves the files of
// the previous one as they were; a failed split removes what it wrote, its folder too when that is
// left empty. A recording renamed over or rewritten during the split fails it. Without a
// transcript the folder and files are their owner's only.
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
// the transcript's playback; a failure to store is logged and does not fail the split, unless the
// transcript is gone: then the split's files go and it fails with the store's text. In a golden
// run the reply lacks probe, channelAnalysis, channelWavs and suggestedAsrMixGains.
Result<platform::json> split_audio_channels_impl(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input);

// The split alone, for callers that store its record themselves and must know whether that worked
// (the import's split job, the playback repair): the files in the transcript's split folder (a
// temporary one without a transcript) and the full record; nothing is stored, skip-persist is not
// looked at.
Result<platform::json> split_recording(platform::App& app, jobs::FfmpegGate& gate, const SplitInput& input);

// For a split whose storing failed: whether the transcript's row is gone, in which case the
// split's folder `dir` is removed (nothing will read it) with the transcript's folder when only
// empty folders are left in it.
bool drop_split_of_missing_transcript(const std::string& transcript_id, const std::string& dir);

// The input's transcript id, trimmed; none when absent or blank.
std::optional<std::string> split_transcript_id(const SplitInput& input);

// The cleaned, faded chain of channel i (from 0) of a recording of `duration` seconds, unlabelled.
std::string split_channel_chain(int channel, double duration);

// The chain of the plain mix of `channels` channels, unlabelled.
std::string split_mix_chain(int channels, double duration);
}  // namespace audio
