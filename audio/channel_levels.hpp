#pragma once
// The level analysis of a channel split: every channel measured with volumedetect and labelled,
// the loudest channel picked, and one gain per channel that lifts quieter speakers towards the
// loudest so that speech recognition hears all of them alike.
#include <string>
#include <string_view>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/json.hpp"

namespace audio {
struct ChannelLevels {
    platform::json entries = platform::json::array();  // {assessment, channel, peak_db, rms_db} per channel
    int primary_channel = 1;                            // from 1
};

// The name of channel k's (from 1) volumedetect instance inside the split's channel processes;
// ffmpeg prefixes that instance's report lines with "[volumedetect@ch{k} @".
std::string level_meter_name(int channel);

// The report lines of channel k's meter in the captured standard error of a channel process.
std::string level_report_of(std::string_view ffmpeg_stderr, int channel);

// The entries from one volumedetect report per channel, in order. A report that lacks its mean or
// peak fails: guessing would call a speaking channel silent, skip the remix and pick the wrong
// primary channel. "Cannot read the level of channel {k}: ffmpeg printed no volumedetect reading"
Result<ChannelLevels> channel_levels_from_reports(const std::vector<std::string>& reports);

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

// "[1, 1.9952623149688795, 2]": the form log lines show gains in.
std::string gains_text(const std::vector<double>& gains);
}  // namespace audio
