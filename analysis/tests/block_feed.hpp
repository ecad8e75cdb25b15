#pragma once
// Synthetic blocks for the processors: planar samples made in the test, fed in blocks of any size.
#include <algorithm>
#include <vector>

#include "analysis/decoder.hpp"

namespace analysis_testing {
// Feeds `planes` (one vector per channel, equal lengths) to `sink` in blocks of `block` frames.
inline void feed_planes(analysis::BlockSink& sink, const std::vector<std::vector<float>>& planes, std::size_t block = 7) {
    const std::size_t frames = planes.empty() ? 0 : planes[0].size();
    for (std::size_t at = 0; at < frames; at += block) {
        std::vector<const float*> ptrs;
        for (const auto& p : planes) ptrs.push_back(p.data() + at);
        sink.feed({ptrs.data(), static_cast<int>(planes.size()), std::min(block, frames - at)});
    }
}

// 0, 1, 2, ... scaled by `step`: every sample differs, so a bin's min and max show its range.
inline std::vector<float> ramp(std::size_t n, float step = 0.001f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) * step;
    return v;
}
}  // namespace analysis_testing
