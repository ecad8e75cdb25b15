/*
 * Builds one level curve per channel for a recording that may span several files. Files are
 * decoded in small parallel batches into short windows, the windows are joined per channel in
 * playing order, and the joined signals are then cut into bins and scaled together. Joining comes
 * before binning so that floor and gain are taken over the whole recording and not per file. The
 * result is stored only when a usable transcript id is given.
 */
#include "analysis/recording_levels.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <future>

#include "analysis/run_support.hpp"
#include "analysis/speech_band_levels.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/text.hpp"
#include "store/transcript_updates.hpp"

namespace analysis {
namespace {
constexpr double kWindowSec = 0.05;
constexpr std::int64_t kDefaultBins = 200;
constexpr std::size_t kFilesAtOnce = 4;

struct FileLevels {
    std::vector<std::vector<double>> windows;  // per channel
    double duration = 0;
};

Result<FileLevels> read_file(const std::string& path) {
    SpeechBandLevels levels(kWindowSec);
    TRY(decode_audio_file(path, kChannelDecodeTexts, levels));
    FileLevels out;
    // The divisor is at least 1, so a sample rate of 0 cannot divide by zero. 441000 frames at
    // 44100 Hz give 10 s.
    out.duration = static_cast<double>(levels.frames()) / std::max(levels.sample_rate(), 1);
    out.windows = levels.finish();
    return out;
}
}  // namespace

Result<AllChannelRms> recording_channel_levels_impl(const std::vector<std::string>& paths,
                                                    std::optional<std::int64_t> requested_bins,
                                                    std::optional<double> total_duration,
                                                    const std::optional<std::string>& transcript_id) {
    if (paths.empty()) return fail("No recording files for channel levels");
    auto start = SteadyClock::now();
    // the parts of a hearing decode side by side, a few at a time: each has its own decoder
    std::vector<FileLevels> files;
    // Ten files run as batches of 4, 4 and 2; the next batch starts only when the slowest read of
    // the current one is done.
    for (std::size_t from = 0; from < paths.size(); from += kFilesAtOnce) {
        std::vector<std::future<Result<FileLevels>>> reads;
        for (std::size_t i = from; i < std::min(paths.size(), from + kFilesAtOnce); ++i)
            reads.push_back(std::async(std::launch::async, [&path = paths[i]] {
                return guard_lost_task("channel levels task panicked: {}", [&] { return read_file(path); });
            }));
        // Results are collected in launch order, so files stay in playing order whichever decode
        // ends first. If one fails, the early return still waits for the other reads, because
        // futures from std::async block in their destructor; the references into paths therefore
        // stay valid.
        for (auto& read : reads) files.push_back(TRY(read.get()));
    }

    std::size_t channels = 0;
    double measured = 0;
    for (const auto& f : files) {
        channels = std::max(channels, f.windows.size());
        measured += f.duration;
    }
    // a part with fewer channels is silent on the others for its length
    std::vector<std::vector<double>> joined(channels);
    for (const auto& f : files) {
        // The first channel's window count stands for the whole file and sets the length of the
        // padding below.
        const std::size_t n = f.windows.front().size();
        for (std::size_t c = 0; c < channels; ++c) {
            if (c < f.windows.size()) joined[c].insert(joined[c].end(), f.windows[c].begin(), f.windows[c].end());
            else joined[c].insert(joined[c].end(), n, 0.0);
        }
    }
    const std::uint32_t bins = clamp_rms_bins(requested_bins.value_or(kDefaultBins));
    std::vector<std::vector<double>> curves = levels_above_floor(joined, bins);
    scale_curves_together(curves);

    AllChannelRms reply;
    reply.channel_count = static_cast<std::uint32_t>(channels);
    // A missing, zero, negative or NaN total falls back to the measured sum. The value only labels
    // the reply; the bins are cut from the windows alone.
    reply.duration_sec = total_duration && *total_duration > 0 ? *total_duration : measured;
    for (auto& curve : curves) reply.channels.push_back({bins, reply.duration_sec, std::move(curve)});
    platform::log::info(platform::log::tags::kAudio, fmt::format("recording channel levels OK files={} channels={} duration={:.1f}s bins={} total_ms={}",
                                                                 paths.size(), channels, reply.duration_sec, bins, ms_since(start)));
    // A blank id counts as none, but a usable one is passed on untrimmed. If the store fails, the
    // whole call fails and the curves are not returned.
    if (transcript_id && !platform::trim_white_space(*transcript_id).empty()) {
        TRY_STATUS(store::update_transcript_channel_volume_data(*transcript_id, channel_volume_data_json(reply.channels)));
        reply.persisted = true;
    }
    return reply;
}
}  // namespace analysis
