#pragma once
// Waveform peaks of one signal: per time bin, its lowest and its highest sample. The signal is
// either the plain average of all channels of a frame (the mix) or one channel alone.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/decoder.hpp"

namespace analysis {
// Empty cells hold +inf and -inf, so merging needs no test for emptiness; NaN samples are passed
// over by the comparisons.
struct PeakCell {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    void add(float x) {
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    void merge(const PeakCell& o) {
        lo = o.lo < lo ? o.lo : lo;
        hi = o.hi > hi ? o.hi : hi;
    }
};

struct PeakBins {
    std::size_t block = 1;  // samples per bin
    std::vector<float> min, max;
};

// Each sample goes straight into its bin, so every bin holds exactly its own samples, in memory
// of two floats a bin whatever the length. A bin's width follows from the total sample count,
// which is known only at the end: the processor is planned for an expected count, and finish()
// answers nothing when the decode yielded a count that gives other bin widths (the caller decodes
// again, planned for the count now known).
class PeakProcessor : public BlockSink {
public:
    // No channel: the mix of all channels. A channel must lie below the format's channel count.
    PeakProcessor(std::optional<int> channel, std::size_t bins, std::int64_t expected_samples);

    Status begin(const AudioFormat& format) override;
    void feed(const AudioBlock& block) override;

    std::int64_t samples() const { return samples_; }
    // Exactly `bins` bins of floor(N / bins) samples each (at least 1); the samples after the last
    // whole bin are not shown, and bins past the end of a short signal hold 0 and 0. A bin's min
    // is at most 1.0 and its max at least -1.0. Nothing when N does not give the planned width.
    std::optional<PeakBins> finish() const;

private:
    // Consecutive samples, bin by bin.
    void push(const float* x, std::size_t n);

    std::optional<int> channel_;
    std::vector<PeakCell> cells_;
    std::int64_t block_;
    std::size_t bin_ = 0;
    std::int64_t in_bin_ = 0;
    std::int64_t samples_ = 0;
    std::vector<float> mixed_;  // one block's mix, reused
};

// floor(samples / bins), at least 1.
std::int64_t peak_bin_width(std::int64_t samples, std::size_t bins);
}  // namespace analysis
