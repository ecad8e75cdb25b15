#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "analysis/decoder.hpp"
#include "analysis/tests/media.hpp"
#include "analysis/waveform_peaks.hpp"
#include "tests/support/test_env.hpp"

using namespace analysis;
using analysis_testing::make_tone;

namespace {
// Keeps the decoded signal (the mix, or one channel) whole, as the reference the peaks must equal.
class KeepAll : public BlockSink {
public:
    explicit KeepAll(std::optional<int> channel) : channel_(channel) {}
    Status begin(const AudioFormat&) override { return {}; }
    void feed(const AudioBlock& b) override {
        for (std::size_t f = 0; f < b.frames; ++f) {
            if (channel_) {
                samples.push_back(b.planes[*channel_][f]);
                continue;
            }
            float sum = 0;
            for (int c = 0; c < b.channels; ++c) sum += b.planes[c][f];
            samples.push_back(sum / static_cast<float>(b.channels));
        }
    }
    std::vector<float> samples;

private:
    std::optional<int> channel_;
};

// The exact minimum and maximum of each bin of floor(N / bins) samples, limited towards full scale.
void expect_exact(const WaveformPeaksDto& dto, const std::vector<float>& s, const std::string& what) {
    const std::size_t bins = dto.bins;
    const std::size_t block = std::max<std::size_t>(s.size() / bins, 1);
    ASSERT_EQ(dto.min.size(), bins);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bins; ++i) {
        float lo = 0, hi = 0;
        if (i * block < s.size()) {
            auto first = s.begin() + static_cast<std::ptrdiff_t>(i * block);
            auto [mn, mx] = std::minmax_element(first, first + static_cast<std::ptrdiff_t>(block));
            lo = std::min(1.0f, *mn);
            hi = std::max(-1.0f, *mx);
        }
        wrong += dto.min[i] != lo || dto.max[i] != hi;
    }
    EXPECT_EQ(wrong, 0u) << what << ": bins whose min or max is not exactly that of their own samples";
}
}  // namespace

// Speech-like bursts after silence (the onsets are where merged neighbours showed), in lengths that
// leave a partial last bin, at the largest bin count and at one where a bin holds two samples.
TEST(ExactPeaks, EveryBinIsTheMinimumAndMaximumOfItsOwnSamples) {
    testing_support::TempDir dir;
    const std::string bursts =
        "aevalsrc=exprs='if(gt(mod(t\\,7)\\,5)\\,0.7*sin(2*PI*310*t)*sin(PI*(mod(t\\,7)-5)/2)\\,0.002*sin(2*PI*60*t))'"
        ":s=44100:c=stereo:d=";
    struct Case { const char* name; double seconds; std::vector<std::string> codec; std::int64_t bins; std::optional<int> channel; };
    const Case cases[] = {
        {"long.mp3", 187.3, {"-c:a", "libmp3lame", "-q:a", "4"}, 20000, std::nullopt},  // MP3: no stated length
        {"long.m4a", 187.3, {"-c:a", "aac", "-b:a", "96k"}, 20000, 1},                  // AAC in MP4, one channel
        {"short.wav", 0.91, {}, 20000, std::nullopt},                                     // 40,131 samples: two a bin
        {"short.mp3", 0.91, {"-c:a", "libmp3lame"}, 20000, 0},                            // likewise, decoder padding in
    };
    for (const auto& c : cases) {
        std::string path = make_tone(dir.path() + "/" + c.name, c.seconds, c.codec, bursts + std::to_string(c.seconds));
        KeepAll all(c.channel);
        ASSERT_TRUE(decode_audio_file(path, kMixDecodeTexts, all));
        auto dto = c.channel ? compute_waveform_peaks_for_channel_sync(path, *c.channel, c.bins)
                             : decode_waveform_dto_from_path_sync(path, c.bins);
        ASSERT_TRUE(dto) << dto.error();
        EXPECT_NE(all.samples.size() % static_cast<std::size_t>(c.bins), 0u) << c.name << " leaves a partial bin";
        expect_exact(*dto, all.samples, c.name);
    }
}
