#pragma once
// The test environment: private folders, a private HOME, and the paths of the build and source
// trees. Stands on platform/ only, so every layer's tests can use it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/scoped_env.hpp"

namespace testing_support {
// Points HOME (and the XDG folders) at a fresh temporary folder for its lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }
    // Whether a TempHome is in force now, so a helper can make its own when the test made none.
    static bool active();

private:
    std::string path_;
    ScopedEnv home_, data_home_, config_home_;
};

// A fresh folder under the system temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs a command line of the test's own making through the shell; its standard output, or nullopt
// when it cannot start or exits unsuccessfully.
std::optional<std::string> command_output(const std::string& command_line);

// The process id a program wrote to `path` (whole, by a rename), once the file appears within
// `timeout`; 0 when it never does.
int read_pid_file(const std::string& path, std::chrono::milliseconds timeout);
// Whether the process still runs; a zombie waiting to be reaped has ended all the same.
bool process_running(int pid);
// Waits up to `timeout` for the process to end; whether it did.
bool wait_until_ended(int pid, std::chrono::milliseconds timeout);

// Runs `body` in a forked child whose files cannot grow past `bytes` (RLIMIT_FSIZE with SIGXFSZ
// ignored: a write past it fails with "File too large", as a write to a full disk fails) and answers
// the child's exit status, or -1 when it did not exit by itself. Call it before the test starts a
// thread: the child has only the calling one.
int exit_status_with_file_size_limit(std::uint64_t bytes, const std::function<int()>& body);

// Path of a built program or generated file under the build tree (TAVIK_BUILD_DIR, else the build
// folder this test was built in, never the current folder).
std::string build_path(const std::string& relative);
std::string source_path(const std::string& relative);
}  // namespace testing_support
