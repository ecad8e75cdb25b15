#pragma once
// Waveform peaks of one signal: per time bin, its lowest and its highest sample. The signal is
// either the plain average of all channels of a frame (the mix) or one channel alone.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/decoder.hpp"
#include "analysis/sample_summary.hpp"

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

class PeakProcessor : public BlockSink {
public:
    // No channel: the mix of all channels. A channel must lie below the format's channel count.
    explicit PeakProcessor(std::optional<int> channel = std::nullopt, std::size_t max_cells = kSummaryCells)
        : channel_(channel), summary_(max_cells) {}

    Status begin(const AudioFormat& format) override;
    void feed(const AudioBlock& block) override;

    std::int64_t samples() const { return summary_.samples(); }
    // Exactly `bins` bins of floor(N / bins) samples each (at least 1); the samples after the last
    // whole bin are not shown, and bins past the end of a short signal hold 0 and 0. A bin's min
    // is at most 1.0 and its max at least -1.0.
    PeakBins finish(std::size_t bins) const;

private:
    std::optional<int> channel_;
    SampleSummary<PeakCell> summary_;
};
}  // namespace analysis
