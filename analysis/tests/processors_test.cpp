#include <gtest/gtest.h>

#include <cmath>

#include "analysis/peak_processor.hpp"
#include "analysis/rms_processor.hpp"
#include "analysis/stitched_rms.hpp"
#include "analysis/tests/block_feed.hpp"

using namespace analysis;
using analysis_testing::feed_planes;
using analysis_testing::ramp;

namespace {
// Peaks of a mono signal, planned for `expected` samples (by default the signal's own count).
std::optional<PeakBins> planned_peaks(const std::vector<float>& samples, std::size_t bins, std::int64_t expected) {
    PeakProcessor p(std::nullopt, bins, expected);
    EXPECT_TRUE(p.begin({44100, 1, std::nullopt}));
    feed_planes(p, {samples});
    return p.finish();
}
PeakBins mono_peaks(const std::vector<float>& samples, std::size_t bins) {
    return planned_peaks(samples, bins, static_cast<std::int64_t>(samples.size())).value();
}
}  // namespace

TEST(PeakProcessor, BinsFollowTheSampleCount) {
    struct Case {
        std::size_t samples, bins;
        std::size_t block;
        float first_min, first_max, last_min, last_max;
    };
    const Case cases[] = {
        {1000, 300, 3, 0.0f, 0.002f, 0.897f, 0.899f},  // blocks of 3; samples 900..999 belong to no bin
        {50, 100, 1, 0.0f, 0.0f, 0.0f, 0.0f},          // one sample per bin, then 50 bins of 0 and 0
        {400, 4, 100, 0.0f, 0.099f, 0.3f, 0.399f},     // whole bins, nothing left over
    };
    for (const auto& c : cases) {
        PeakBins out = mono_peaks(ramp(c.samples), c.bins);
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(out.block, c.block);
        ASSERT_EQ(out.min.size(), c.bins);
        ASSERT_EQ(out.max.size(), c.bins);
        EXPECT_FLOAT_EQ(out.min.front(), c.first_min);
        EXPECT_FLOAT_EQ(out.max.front(), c.first_max);
        EXPECT_FLOAT_EQ(out.min.back(), c.last_min);
        EXPECT_FLOAT_EQ(out.max.back(), c.last_max);
    }
    PeakBins short_signal = mono_peaks(ramp(50), 100);
    EXPECT_FLOAT_EQ(short_signal.max[49], 0.049f) << "the last sample has a bin of its own";
}

TEST(PeakProcessor, BinValuesAreLimitedTowardsFullScale) {
    struct Case {
        float sample;
        float min, max;
    };
    const Case cases[] = {
        {0.3f, 0.3f, 0.3f},    // constant samples: min and max both 0.3, not 0 and 0.3
        {1.5f, 1.0f, 1.5f},    // a float source above full scale: min limited to 1.0, max kept
        {-2.0f, -2.0f, -1.0f}, // below: max limited to -1.0
    };
    for (const auto& c : cases) {
        PeakBins out = mono_peaks(std::vector<float>(30, c.sample), 3);
        EXPECT_FLOAT_EQ(out.min[1], c.min) << c.sample;
        EXPECT_FLOAT_EQ(out.max[1], c.max) << c.sample;
    }
}

TEST(PeakProcessor, MixAveragesChannelsAndChannelReadsOneAlone) {
    std::vector<std::vector<float>> stereo{std::vector<float>(100, 0.5f), std::vector<float>(100, -0.5f)};
    PeakProcessor mix(std::nullopt, 10, 100);
    ASSERT_TRUE(mix.begin({44100, 2, std::nullopt}));
    feed_planes(mix, stereo);
    PeakBins m = *mix.finish();
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(m.min[i], 0.0f) << "left +0.5 and right -0.5 mix to silence";

    PeakProcessor right(1, 10, 100);
    ASSERT_TRUE(right.begin({44100, 2, std::nullopt}));
    feed_planes(right, stereo);
    EXPECT_FLOAT_EQ(right.finish()->max[0], -0.5f);

    PeakProcessor beyond(2, 10, 100);
    EXPECT_FALSE(beyond.begin({44100, 2, std::nullopt})) << "a channel the stream does not have";
}

TEST(PeakProcessor, AWrongExpectationIsReportedNeverBinnedWrongly) {
    struct Case {
        std::size_t samples, bins;
        std::int64_t expected;
        bool answered;
        const char* proves;
    };
    const Case cases[] = {
        {1000, 300, 1001, true, "1001 and 1000 both give bins of 3: the same bins"},
        {1000, 300, 0, false, "nothing expected plans bins of 1; 1000 samples need 3"},
        {1000, 3, 900, false, "planned 300 a bin, 333 needed: no answer rather than wrong bins"},
        {50, 100, 0, true, "a short signal keeps bins of one sample"},
    };
    for (const auto& c : cases) {
        auto got = planned_peaks(ramp(c.samples), c.bins, c.expected);
        EXPECT_EQ(got.has_value(), c.answered) << c.proves;
        if (got) {
            PeakBins exact = mono_peaks(ramp(c.samples), c.bins);
            EXPECT_EQ(got->min, exact.min) << c.proves;
            EXPECT_EQ(got->max, exact.max) << c.proves;
        }
    }
}

TEST(RmsProcessor, DeclaredLengthOrSummary) {
    struct Case {
        std::optional<std::int64_t> declared;
        std::size_t frames, bins;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {40, 40, 4, {0.5, 0.5, 0.5, 0.5}},  // streamed: each frame to its bin
        {80, 40, 4, {0.5, 0.5, 0.0, 0.0}},  // a declared length too long leaves trailing bins at 0
        {20, 40, 4, {0.5, 0.5, 0.5, 0.5}},  // too short: the extra frames pile into the last bin
        {std::nullopt, 30, 50, std::vector<double>(30, 0.5)},  // no declared length, 30 frames: 30 bins of one sample
    };
    for (const auto& c : cases) {
        RmsProcessor rms(c.bins);
        ASSERT_TRUE(rms.begin({8000, 2, c.declared}));
        // The first channel is measured; the second would change every value.
        feed_planes(rms, {std::vector<float>(c.frames, 0.5f), std::vector<float>(c.frames, 0.9f)});
        EXPECT_EQ(rms.finish(), c.expected);
        EXPECT_EQ(rms.frames(), static_cast<std::int64_t>(c.frames));
    }
}

TEST(RmsProcessor, RootMeanSquareOfEachBin) {
    RmsProcessor rms(2);
    ASSERT_TRUE(rms.begin({8000, 1, std::nullopt}));
    feed_planes(rms, {{0.3f, -0.4f, 0.0f, 0.0f, 1.0f}});
    auto values = rms.finish();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], std::sqrt((0.09 + 0.16) / 2), 1e-7);
    EXPECT_EQ(values[1], 0.0) << "the fifth sample lies past the last whole bin";
}

TEST(FitRmsSeries, KeepsTheWholeCurve) {
    struct Case {
        std::vector<double> series;
        std::size_t bins;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.3}, 3, {0.1, 0.2, 0.3}},                     // the right length is kept as it is
        {{0.3, 0.4, 0.0, 0.0}, 2, {std::sqrt(0.125), 0.0}},        // twice as long: pairs combine by energy
        {{0.2, 0.4}, 4, {0.2, 0.2, 0.4, 0.4}},                     // shorter: stretched, not padded
        {{}, 3, {0.0, 0.0, 0.0}},                                  // nothing measured: zeros
    };
    for (const auto& c : cases) {
        auto out = fit_rms_series_to_bins(c.series, c.bins);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
    }
}
