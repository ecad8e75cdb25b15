#pragma once
// The level analysis of a channel split: every channel file measured with volumedetect and
// labelled, the loudest channel picked, and one gain per channel that lifts quieter speakers
// towards the loudest so that speech recognition hears all of them alike.
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct ChannelLevels {
    platform::json entries = platform::json::array();  // {assessment, channel, peak_db, rms_db} per channel
    int primary_channel = 1;                            // from 1
};

// One volumedetect run per channel file, in order, each counted in `passes` before it runs. Only a
// run that cannot be started fails: "volumedetect ch{k} failed: {gate text}".
Result<ChannelLevels> measure_channel_levels(jobs::FfmpegGate& gate, const std::vector<std::string>& channel_paths,
                                             int& passes);

// "active" above -35 dB mean, "weak" above -55 dB, else "silent".
const char* assess_channel_level(double mean_db);

// The position from 1 of the entry with the highest `rms_db`; the later one among equals. An
// `rms_db` that is missing or not a number counts as -100 dB.
int primary_channel_of(const platform::json& entries);

// Gains between 1 and 2: the loudest channel keeps 1, silent channels (-55 dB and below) keep 1.
// No entries give the single gain 1.
std::vector<double> compute_asr_mix_gains_from_analysis(const platform::json& entries);

// Whether the split's mix is rebuilt with the gains: two or more channels, one gain each, and some
// gain more than 0.02 away from unity.
bool asr_remix_wanted(int channel_count, const std::vector<double>& gains);

// The filter graph that pans out each channel, applies its gain and sums them without rescaling.
std::string asr_remix_graph(const std::vector<double>& gains);

// Writes the gain remix of `source` to `output` as MP3.
Status remix_asr_mix_with_gains(jobs::FfmpegGate& gate, const std::string& source, const std::string& output,
                                const std::vector<double>& gains);

struct AsrMixOutcome {
    bool normalized = false;  // "all_mix.mp3" now holds the gain remix
    bool pass_added = false;  // the remix ran successfully
};

// The remix stage of a split in `out_dir`: remixes when `asr_remix_wanted`, then moves the remix
// over "all_mix.mp3". Never fails: every failure leaves the plain mix and is logged.
AsrMixOutcome apply_asr_mix_gains(jobs::FfmpegGate& gate, const std::string& source, const std::string& out_dir,
                                  int channel_count, const std::vector<double>& gains);

// "[1, 1.9952623149688795, 2]": the form log lines show gains in.
std::string gains_text(const std::vector<double>& gains);
}  // namespace audio
