#pragma once
// A signal of unknown length kept in bounded memory: its samples are summarised in cells of
// `width` consecutive samples. While the signal is shorter than the cell limit every cell holds
// one sample, so questions about any range are answered exactly; when the limit is reached,
// neighbouring cells merge and the width doubles. A range query then answers for the cells that
// overlap the range, which reach at most width - 1 samples beyond each of its ends.
//
// A Cell is default-constructible as "empty" and has add(float) and merge(const Cell&).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {
// 2^19 cells: at 8 bytes a cell, 4 MiB per signal whatever its length; a three-hour recording at
// 44.1 kHz ends with cells of 1024 samples (23 ms).
inline constexpr std::size_t kSummaryCells = std::size_t{1} << 19;

template <class Cell>
class SampleSummary {
public:
    explicit SampleSummary(std::size_t max_cells = kSummaryCells) : max_cells_(max_cells < 2 ? 2 : max_cells & ~std::size_t{1}) {
        cells_.reserve(max_cells_ < 4096 ? max_cells_ : 4096);
    }

    void push(float x) {
        current_.add(x);
        ++samples_;
        if (++in_current_ < width_) return;
        cells_.push_back(current_);
        current_ = Cell{};
        in_current_ = 0;
        if (cells_.size() == max_cells_) halve();
    }

    std::int64_t samples() const { return samples_; }
    std::int64_t width() const { return width_; }

    // The merged cells overlapping samples [begin, end); empty for an empty range.
    Cell range(std::int64_t begin, std::int64_t end) const {
        Cell out;
        if (begin >= end || begin >= samples_) return out;
        const auto first = static_cast<std::size_t>(begin / width_);
        const auto last = static_cast<std::size_t>((end - 1) / width_);
        for (std::size_t i = first; i <= last; ++i) {
            if (i < cells_.size()) out.merge(cells_[i]);
            else {
                if (in_current_ > 0) out.merge(current_);
                break;
            }
        }
        return out;
    }

private:
    void halve() {
        const std::size_t half = cells_.size() / 2;
        for (std::size_t i = 0; i < half; ++i) {
            Cell merged = cells_[2 * i];
            merged.merge(cells_[2 * i + 1]);
            cells_[i] = merged;
        }
        cells_.resize(half);
        width_ *= 2;
    }

    std::size_t max_cells_;
    std::vector<Cell> cells_;
    Cell current_{};
    std::int64_t in_current_ = 0;
    std::int64_t width_ = 1;
    std::int64_t samples_ = 0;
};
}  // namespace analysis
