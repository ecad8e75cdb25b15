/*
 * Filters lines by level, stamps them with the time and passes them to standard output, an
 * optional file and an optional listener. The level check takes no lock; one mutex then keeps
 * lines from different threads whole. Until install() succeeds, write() drops everything.
 */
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
Listener g_listener;             // guarded by g_mu
thread_local bool t_in_listener = false;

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
        // Append mode keeps earlier lines. A failed open returns before g_max is set, so a first
        // install that fails leaves logging off.
        g_file = std::fopen(std::string(file_path).c_str(), "a");
        if (!g_file) return false;
    }
    g_max = static_cast<int>(max_level);
    return true;
}

bool installed() { return g_max.load() != 0; }

void set_listener(Listener listener) {
    std::lock_guard lk(g_mu);
    g_listener = std::move(listener);
}

void write(Level level, std::string_view message) {
    int max = g_max.load();
    // Larger numbers are more detailed: with a maximum of Info (3), Warn (2) passes and Debug (4)
    // is dropped.
    if (max == 0 || static_cast<int>(level) > max) return;
    std::string line = "[" + rfc3339_utc_now() + "][" + level_name(level) + "] " + std::string(message) + "\n";
    Listener listener;
    {
        std::lock_guard lk(g_mu);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (g_file) {
            std::fwrite(line.data(), 1, line.size(), g_file);
            std::fflush(g_file);
        }
        // The copy stays valid during the call even if set_listener() replaces the original
        // meanwhile.
        listener = g_listener;
    }
    // outside the lock: the listener may itself log (its lines stop here)
    if (!listener || t_in_listener) return;
    // The flag is per thread, so other threads' lines still reach the listener, possibly while it
    // runs here.
    t_in_listener = true;
    listener(level, message);
    t_in_listener = false;
}
}  // namespace platform::log
