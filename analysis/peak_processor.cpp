/*
 * Reduces a stream of sample blocks to a fixed number of low/high pairs. The constructor fixes the
 * bin width from an expected length, feed() picks or mixes a channel and push() spreads the
 * samples over the bins. finish() then checks the width against the length that really arrived.
 */
#include "analysis/peak_processor.hpp"

#include <algorithm>

namespace analysis {
// 10 samples in 4 bins give a width of 2; 3 samples in 4 bins would give 0 and are raised to 1.
std::int64_t peak_bin_width(std::int64_t samples, std::size_t bins) {
    return std::max<std::int64_t>(samples / static_cast<std::int64_t>(std::max<std::size_t>(bins, 1)), 1);
}

PeakProcessor::PeakProcessor(std::optional<int> channel, std::size_t bins, std::int64_t expected_samples)
    : channel_(channel), cells_(bins), block_(peak_bin_width(expected_samples, bins)) {}

Status PeakProcessor::begin(const AudioFormat& format) {
    if (channel_ && *channel_ >= std::max(format.channels, 1)) return fail("channel out of range");
    return {};
}

void PeakProcessor::push(const float* x, std::size_t n) {
    // Counts samples beyond the last bin too, because finish() needs the true length.
    samples_ += static_cast<std::int64_t>(n);
    while (n > 0 && bin_ < cells_.size()) {
        // Takes no more than the current bin has room for; in_bin_ carries a partly filled bin
        // over to the next block.
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), block_ - in_bin_));
        PeakCell cell = cells_[bin_];
        for (std::size_t i = 0; i < take; ++i) cell.add(x[i]);
        cells_[bin_] = cell;
        x += take;
        n -= take;
        in_bin_ += static_cast<std::int64_t>(take);
        if (in_bin_ == block_) {
            ++bin_;
            in_bin_ = 0;
        }
    }
}

void PeakProcessor::feed(const AudioBlock& block) {
    const int d = std::max(block.channels, 1);
    if (channel_ || d == 1) {
        push(block.planes[channel_.value_or(0)], block.frames);
        return;
    }
    mixed_.resize(block.frames);
    for (std::size_t f = 0; f < block.frames; ++f) {
        float sum = 0;
        for (int c = 0; c < d; ++c) sum += block.planes[c][f];
        mixed_[f] = sum / static_cast<float>(d);
    }
    push(mixed_.data(), block.frames);
}

std::optional<PeakBins> PeakProcessor::finish() const {
    // Planned for 1000 samples in 100 bins, the width is 10. A count of 1050 still gives 10 and
    // passes; 1100 gives 11 and yields nothing.
    if (peak_bin_width(samples_, cells_.size()) != block_) return std::nullopt;
    PeakBins out;
    out.block = static_cast<std::size_t>(block_);
    out.min.assign(cells_.size(), 0.0f);
    out.max.assign(cells_.size(), 0.0f);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // Only a bin that received no sample is empty: those past the end of a short signal.
        if (static_cast<std::int64_t>(i) * block_ >= samples_) continue;
        // A bin of nothing but NaN still holds the infinities; the limits turn them into 1.0 and
        // -1.0.
        out.min[i] = std::min(1.0f, cells_[i].lo);
        out.max[i] = std::max(-1.0f, cells_[i].hi);
    }
    return out;
}
}  // namespace analysis
