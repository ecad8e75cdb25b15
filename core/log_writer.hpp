#pragma once
// What the diagnostics writer threads take from outside: their clock, where their warnings go,
// and an optional start signal (a writer given one waits for it before it reads anything, so a
// test can fill the channel while the writer is held).
#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace core {
using SteadyTime = std::chrono::steady_clock::time_point;
using Warn = std::function<void(const std::string&)>;

struct WriterOptions {
    std::function<SteadyTime()> now = [] { return std::chrono::steady_clock::now(); };
    Warn warn;  // empty: the logging facade at level Warn
    std::shared_future<void> start;
};

// The options with their defaults filled in.
WriterOptions with_defaults(WriterOptions options);
}  // namespace core
