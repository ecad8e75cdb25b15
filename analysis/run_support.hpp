#pragma once
// Small helpers of the analysis operations: elapsed milliseconds for their log lines, and work
// whose exception is reported as a lost task under the caller's own text.
#include <chrono>
#include <exception>
#include <fmt/format.h>

#include "platform/result.hpp"

namespace analysis {
using SteadyClock = std::chrono::steady_clock;

inline long long ms_since(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// `lost_text` holds one "{}" for the exception's message ("waveform decode task panicked: {}").
template <class F>
auto guard_lost_task(const char* lost_text, F work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        return fail(fmt::format(fmt::runtime(lost_text), e.what()));
    }
}
}  // namespace analysis
