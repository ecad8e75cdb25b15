#pragma once
// Files named on the command line, waiting for the interface to take them.
#include <mutex>
#include <string>
#include <vector>

namespace desktop {
struct PendingOpenPaths {
    std::mutex mu;
    std::vector<std::string> paths;
};

struct PendingOpenTavikPaths : PendingOpenPaths {
    static constexpr const char* kStateName = "PendingOpenTavikPaths";
};

struct PendingOpenTrmPaths : PendingOpenPaths {
    static constexpr const char* kStateName = "PendingOpenTrmPaths";
};
}  // namespace desktop
