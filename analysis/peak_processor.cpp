#include "analysis/peak_processor.hpp"

#include <algorithm>

namespace analysis {
Status PeakProcessor::begin(const AudioFormat& format) {
    if (channel_ && *channel_ >= std::max(format.channels, 1)) return fail("channel out of range");
    return {};
}

void PeakProcessor::feed(const AudioBlock& block) {
    if (channel_) {
        const float* plane = block.planes[*channel_];
        for (std::size_t f = 0; f < block.frames; ++f) summary_.push(plane[f]);
        return;
    }
    const int d = std::max(block.channels, 1);
    if (d == 1) {
        for (std::size_t f = 0; f < block.frames; ++f) summary_.push(block.planes[0][f]);
        return;
    }
    for (std::size_t f = 0; f < block.frames; ++f) {
        float sum = 0;
        for (int c = 0; c < d; ++c) sum += block.planes[c][f];
        summary_.push(sum / static_cast<float>(d));
    }
}

PeakBins PeakProcessor::finish(std::size_t bins) const {
    const std::int64_t n = summary_.samples();
    PeakBins out;
    out.block = static_cast<std::size_t>(std::max<std::int64_t>(n / static_cast<std::int64_t>(std::max<std::size_t>(bins, 1)), 1));
    out.min.assign(bins, 0.0f);
    out.max.assign(bins, 0.0f);
    const auto block = static_cast<std::int64_t>(out.block);
    for (std::size_t i = 0; i < bins; ++i) {
        const std::int64_t start = static_cast<std::int64_t>(i) * block;
        const std::int64_t end = std::min(start + block, n);
        if (start >= end) continue;
        PeakCell cell = summary_.range(start, end);
        out.min[i] = std::min(1.0f, cell.lo);
        out.max[i] = std::max(-1.0f, cell.hi);
    }
    return out;
}
}  // namespace analysis
