#pragma once
// How far a piece of work raises the process's resident memory at its peak, in KiB. The kernel's
// peak is reset first (Linux: "5" written to /proc/self/clear_refs), so a peak the process reached
// before the work (a large fixture built in memory, an earlier test) cannot hide the work's own.
// Fails the test, and answers a figure no bound accepts, when the peak cannot be reset or read.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

namespace testing_support {
namespace peak_memory_detail {
// The value of a "Vm…:" line of /proc/self/status in KiB, or -1 when it is missing.
inline long status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key)) return std::stol(line.substr(key.size()));
    return -1;
}
}  // namespace peak_memory_detail

template <class Work>
long peak_growth_kib(Work&& work) {
    using peak_memory_detail::status_kib;
    const long before = status_kib("VmRSS:");
    const bool reset = bool(std::ofstream("/proc/self/clear_refs") << "5");
    work();
    const long peak = status_kib("VmHWM:");
    if (!reset || before < 0 || peak < 0) {
        ADD_FAILURE() << "the process's peak memory cannot be reset or read here";
        return std::numeric_limits<long>::max();
    }
    return peak - before;
}
}  // namespace testing_support
