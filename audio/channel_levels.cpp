/*
 * Turns ffmpeg's volumedetect output into one entry per channel, picks the channel with the
 * highest mean level as primary and derives gains that lift quieter channels towards the loudest
 * for the ASR mix. The log is first cut into one report per meter, the reports are read in channel
 * order, and the gains are computed from the resulting entries. Entries number channels from 1,
 * while gains and filter graphs count from 0.
 */
#include "audio/channel_levels.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "jobs/ffmpeg_parsers.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace audio {
using platform::json;

namespace {
constexpr double kActiveAboveDb = -35.0;
constexpr double kSilentAtOrBelowDb = -55.0;
constexpr double kMissingDb = -100.0;

// A reported -inf cannot be written as a JSON number; it is stored as null.
json level_value(double db) { return std::isfinite(db) ? json(db) : json(nullptr); }

// A missing, null or non-numeric rms_db ranks as -100 dB, so a channel stored as null after -inf
// does not beat a normal reading.
double rms_db_of(const json& entry) {
    if (!entry.is_object()) return kMissingDb;
    auto it = entry.find("rms_db");
    return it != entry.end() && it->is_number() ? it->get<double>() : kMissingDb;
}

// 10^(dB/20) for a speaking channel, 0 for a silent or unreadable one.
double linear_level(const json& entry) {
    if (!entry.is_object()) return 0;
    auto it = entry.find("rms_db");
    if (it == entry.end() || !it->is_number()) return 0;
    double db = it->get<double>();
    // -20 dB gives 0.1 and -40 dB gives 0.01. At -55 dB or below the result is 0, which the gain
    // computation takes as a channel not to lift.
    return db > kSilentAtOrBelowDb ? std::pow(10.0, db / 20.0) : 0;
}
}  // namespace

// Both bounds are exclusive: exactly -35 is weak and exactly -55 is silent. A reading of -inf
// fails both tests and is silent too.
const char* assess_channel_level(double mean_db) {
    if (mean_db > kActiveAboveDb) return "active";
    if (mean_db > kSilentAtOrBelowDb) return "weak";
    return "silent";
}

std::string level_meter_name(int channel) { return fmt::format("volumedetect@ch{}", channel); }

std::string level_report_of(std::string_view ffmpeg_stderr, int channel) {
    // The " @" closes the name, so the prefix for channel 1 does not also match the lines of
    // channel 10.
    const std::string prefix = "[" + level_meter_name(channel) + " @";
    std::string report;
    for (std::string_view line : platform::split_lines(ffmpeg_stderr))
        if (line.starts_with(prefix)) report.append(line).push_back('\n');
    return report;
}

Result<ChannelLevels> channel_levels_from_reports(const std::vector<std::string>& reports) {
    ChannelLevels levels;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::size_t k = i + 1;
        const auto peak_read = jobs::find_volumedetect_value(reports[i], "max_volume");
        const auto mean_read = jobs::find_volumedetect_value(reports[i], "mean_volume");
        // One unreadable channel fails the whole call, so in a returned set the entry at index i
        // always belongs to channel i + 1.
        if (!peak_read || !mean_read) {
            platform::log::error(platform::log::tags::kAudio, fmt::format("no volumedetect reading for channel {}", k));
            return fail(fmt::format("Cannot read the level of channel {}: ffmpeg printed no volumedetect reading", k));
        }
        const double peak = *peak_read, mean = *mean_read;
        const char* assessment = assess_channel_level(mean);
        platform::log::info(
            platform::log::tags::kAudio, fmt::format("Channel {}: peak={:.1f} dB, RMS={:.1f} dB \u2192 {}", k, peak, mean, assessment));
        levels.entries.push_back(
            {{"assessment", assessment}, {"channel", k}, {"peak_db", level_value(peak)}, {"rms_db", level_value(mean)}});
    }
    levels.primary_channel = primary_channel_of(levels.entries);
    platform::log::info(platform::log::tags::kAudio, fmt::format("Primary channel identified: {}", levels.primary_channel));
    return levels;
}

// On a tie the later channel wins, because best moves on unless it is strictly louder: -30, -20,
// -20 moves it to index 1, then 2, and returns 3. An empty list or a non-array gives 1.
int primary_channel_of(const json& entries) {
    if (!entries.is_array() || entries.empty()) return 1;
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!(rms_db_of(entries[best]) > rms_db_of(entries[i]))) best = i;
    return static_cast<int>(best) + 1;
}

std::vector<double> compute_asr_mix_gains_from_analysis(const json& entries) {
    std::vector<double> levels;
    if (entries.is_array())
        for (const auto& e : entries) levels.push_back(linear_level(e));
    if (levels.empty()) return {1.0};
    const double loudest = *std::max_element(levels.begin(), levels.end());
    std::vector<double> gains;
    // The loudest channel gets 1 and the others are raised towards it. Levels 0.1 and 0.08 give 1
    // and 1.25; with 0.1 and 0.02 the ratio 5 is held at 2. A level of 0 keeps gain 1, which also
    // avoids dividing by zero.
    for (double level : levels)
        gains.push_back(loudest > 0 && level > 0 ? std::min(2.0, std::max(0.25, loudest / level)) : 1.0);
    return gains;
}

// A remix is worth a run only when some gain is more than 0.02 away from 1. The counts must match
// because the graph pairs gain j with channel j.
bool asr_remix_wanted(int channel_count, const std::vector<double>& gains) {
    return channel_count >= 2 && gains.size() == static_cast<std::size_t>(channel_count) &&
           std::any_of(gains.begin(), gains.end(), [](double g) { return std::abs(g - 1.0) > 0.02; });
}

std::string asr_remix_graph(const std::vector<double>& gains) {
    std::string graph, inputs;
    for (std::size_t j = 0; j < gains.size(); ++j) {
        graph += fmt::format("[0:a]pan=mono|c0=c{},volume={:.4f}[ch{}];", j, gains[j], j);
        inputs += fmt::format("[ch{}]", j);
    }
    // normalize=0 turns off amix's scaling by the number of inputs, so the gains act as given,
    // unlike in boost_filter_graph.
    return graph + fmt::format("{}amix=inputs={}:duration=longest:normalize=0[out]", inputs, gains.size());
}

// ffmpeg writes straight to output and replaces a file already there, so after a failure the
// caller must expect an incomplete one.
Status remix_asr_mix_with_gains(jobs::FfmpegGate& gate, const std::string& source, const std::string& output,
                                const std::vector<double>& gains) {
    if (gains.empty()) return fail("boosts array must not be empty");
    auto status = gate.status(jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", source,
                                                    "-filter_complex", asr_remix_graph(gains), "-map", "[out]", "-c:a",
                                                    "libmp3lame", "-q:a", "2", output}));
    if (!status) return fail("ffmpeg asr mix remix failed: " + status.error());
    if (!status->success()) return fail("ffmpeg asr mix remix exited with error");
    return {};
}

// Whole numbers stay as shortest_decimal writes them, without the ".0" that boost_list adds.
std::string gains_text(const std::vector<double>& gains) {
    std::string text = "[";
    for (std::size_t i = 0; i < gains.size(); ++i) text += (i ? ", " : "") + platform::shortest_decimal(gains[i]);
    return text + "]";
}
}  // namespace audio
