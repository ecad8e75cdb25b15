#pragma once
// Level curve of the first channel: the root mean square of its samples per time bin. With a
// declared frame count each frame goes straight to its bin (two arrays of B entries); without one,
// the samples are summarised (see SampleSummary) and cut into bins at the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/decoder.hpp"
#include "analysis/sample_summary.hpp"

namespace analysis {
struct EnergyCell {
    double sum_squares = 0;
    std::uint64_t count = 0;
    void add(float x) {
        sum_squares += static_cast<double>(x) * static_cast<double>(x);
        ++count;
    }
    void merge(const EnergyCell& o) {
        sum_squares += o.sum_squares;
        count += o.count;
    }
};

class RmsProcessor : public BlockSink {
public:
    explicit RmsProcessor(std::size_t bins, std::size_t max_cells = kSummaryCells);

    Status begin(const AudioFormat& format) override;
    void feed(const AudioBlock& block) override;

    std::int64_t frames() const { return frames_; }
    int sample_rate() const { return sample_rate_; }
    bool streamed() const { return declared_.has_value(); }
    // Streamed: B values, 0 for a bin that got no frame. Otherwise max(min(M, B), 1) bins of
    // floor(M / bins) samples; the remainder is not used.
    std::vector<double> finish() const;

private:
    std::size_t bins_;
    std::optional<std::int64_t> declared_;
    std::vector<EnergyCell> streamed_bins_;
    SampleSummary<EnergyCell> summary_;
    std::int64_t frames_ = 0;
    int sample_rate_ = 0;
};
}  // namespace analysis
