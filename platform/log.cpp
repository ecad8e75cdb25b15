#include "platform/log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/time.hpp"

namespace platform::log {
namespace {
std::mutex g_mu;
std::atomic<int> g_max{0};  // 0: not installed
std::FILE* g_file = nullptr;

const char* level_name(Level l) {
    switch (l) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
    }
    return "";
}
}  // namespace

bool install(Level max_level, std::string_view file_path) {
    std::lock_guard lk(g_mu);
    if (!file_path.empty()) {
        g_file = std::fopen(std::string(file_path).c_str(), "a");
        if (!g_file) return false;
    }
    g_max = static_cast<int>(max_level);
    return true;
}

bool installed() { return g_max.load() != 0; }

void write(Level level, std::string_view message) {
    int max = g_max.load();
    if (max == 0 || static_cast<int>(level) > max) return;
    std::string line = "[" + rfc3339_utc_now() + "][" + level_name(level) + "] " + std::string(message) + "\n";
    std::lock_guard lk(g_mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (g_file) {
        std::fwrite(line.data(), 1, line.size(), g_file);
        std::fflush(g_file);
    }
}
}  // namespace platform::log
