#pragma once
// The private keyring of tests/support/with-keyring.sh, changed as a desktop would change it: its
// login collection locked, and unlocked with the password the way the desktop's login does
// (no prompt), and its daemon stopped and resumed (a hung service: the bus takes every request and
// nothing answers), and its answers slowed. Each reports whether it worked.
#include <atomic>
#include <chrono>
#include <string>

namespace testing_support::keyring {
bool lock();
bool unlock();
bool stop();
bool resume();

// Stops the daemon for its lifetime (resumed on every exit of the test).
class Stopped {
public:
    Stopped() : stopped_(stop()) {}
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    explicit operator bool() const { return stopped_; }

private:
    bool stopped_;
};

// While it lives, every answer that reaches this process on the session bus arrives `delay` late,
// as from a service that takes that long over each message; counts the answers it held back.
class SlowAnswers {
public:
    explicit SlowAnswers(std::chrono::milliseconds delay);
    ~SlowAnswers();
    SlowAnswers(const SlowAnswers&) = delete;
    SlowAnswers& operator=(const SlowAnswers&) = delete;
    int delayed() const { return held_->count; }

private:
    struct Held {
        std::chrono::milliseconds delay;
        std::atomic<int> count{0};
    };
    // Left allocated: the bus may still run a removed filter on its own thread.
    Held* held_;
    void* bus_ = nullptr;
    unsigned filter_ = 0;
};
}  // namespace testing_support::keyring
