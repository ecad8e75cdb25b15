/*
 * Computes the level curve by one of two routes, chosen in begin by whether the format declares a
 * frame count. The calls must come in the order begin, feed for each block, finish, since feed and
 * finish both follow that choice.
 */
#include "analysis/rms_processor.hpp"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {
// An empty cell gives 0 and not the NaN of 0 / 0.
double rms_of(const EnergyCell& cell) { return cell.count == 0 ? 0.0 : std::sqrt(cell.sum_squares / static_cast<double>(cell.count)); }
}  // namespace

RmsProcessor::RmsProcessor(std::size_t bins, std::size_t max_cells) : bins_(std::max<std::size_t>(bins, 1)), summary_(max_cells) {}

Status RmsProcessor::begin(const AudioFormat& format) {
    declared_ = format.declared_frames;
    sample_rate_ = format.sample_rate;
    if (declared_) streamed_bins_.assign(bins_, EnergyCell{});
    return {};
}

void RmsProcessor::feed(const AudioBlock& block) {
    const float* first = block.planes[0];
    if (!declared_) {
        for (std::size_t f = 0; f < block.frames; ++f) summary_.push(first[f]);
        frames_ += static_cast<std::int64_t>(block.frames);
        return;
    }
    // A declared count of 0 would otherwise divide by zero.
    const std::int64_t n = std::max<std::int64_t>(*declared_, 1);
    const auto b = static_cast<std::int64_t>(bins_);
    for (std::size_t f = 0; f < block.frames; ++f, ++frames_) {
        // With 4 bins and 10 declared frames, frame 2 goes to bin 0, frame 3 to bin 1 and frame 9
        // to bin 3. Frames beyond the declared count are held in the last bin by the min.
        const std::int64_t j = std::min(b * frames_ / n, b - 1);
        streamed_bins_[static_cast<std::size_t>(j)].add(first[f]);
    }
}

std::vector<double> RmsProcessor::finish() const {
    std::vector<double> out;
    if (declared_) {
        for (const auto& cell : streamed_bins_) out.push_back(rms_of(cell));
        return out;
    }
    const std::int64_t m = summary_.samples();
    // 10 samples in 4 bins give width 2, leaving samples 8 and 9 out. With no samples there is
    // still one bin, of value 0.
    const std::int64_t nb = std::max<std::int64_t>(std::min<std::int64_t>(m, static_cast<std::int64_t>(bins_)), 1);
    const std::int64_t width = std::max<std::int64_t>(m / nb, 1);
    for (std::int64_t j = 0; j < nb; ++j) {
        const std::int64_t start = j * width;
        out.push_back(rms_of(summary_.range(start, std::min(start + width, m))));
    }
    return out;
}
}  // namespace analysis
