#pragma once
// The private keyring of tests/support/with-keyring.sh, changed as a desktop would change it: its
// login collection locked, and unlocked with the password the way the desktop's login does
// (no prompt), and its daemon stopped and resumed (a hung service: the bus takes every request and
// nothing answers). Each reports whether it worked.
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
}  // namespace testing_support::keyring
