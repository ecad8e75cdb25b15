/*
 * Gives tests throwaway folders and environment variables, and helpers that start, limit and watch
 * other processes. The folder classes share one creation helper and remove their tree on
 * destruction, ignoring removal errors so that cleanup cannot throw. The process helpers read
 * /proc, so they need Linux, and those that wait poll every 10 ms against a steady-clock deadline.
 */
#include "tests/support/test_env.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {
namespace fs = std::filesystem;

namespace {
std::atomic<int> g_active_homes{0};

std::string make_temp_dir(const char* prefix) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place and returns the same buffer, so the template must be
    // a writable string that outlives the call.
    char* p = mkdtemp(tmpl.data());
    if (!p) std::abort();
    return p;
}
}  // namespace

TempHome::TempHome()
    : path_(make_temp_dir("tavik_test_home_")),
      home_("HOME", path_),
      data_home_("XDG_DATA_HOME", path_ + "/.local/share"),
      config_home_("XDG_CONFIG_HOME", path_ + "/.config") {
    ++g_active_homes;
}

// The variables are restored after the folder is gone (members outlive the destructor's body).
TempHome::~TempHome() {
    --g_active_homes;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool TempHome::active() { return g_active_homes > 0; }

TempDir::TempDir() : path_(make_temp_dir("tavik_test_")) {}
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

int exit_status_with_file_size_limit(std::uint64_t bytes, const std::function<int()>& body) {
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit{bytes, bytes};
        // A failed limit also shows as exit status 126, so a body should not return that value
        // itself.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        const int status = body();
        // _exit skips the stdio flush, so the body's buffered output would be lost without this.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Only the low eight bits of the body's result survive: 256 arrives as 0, and -1 as 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int read_pid_file(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The file is tried at least once, even with a zero timeout.
    do {
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            int pid = 0;
            const bool read = std::fscanf(f, "%d", &pid) == 1;
            std::fclose(f);
            // An empty or unparsable file counts as not ready and is tried again.
            if (read && pid > 0) return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool process_running(int pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return false;
    char state = 0;
    int ignored_pid;
    char name[256];
    const bool read = std::fscanf(f, "%d %255s %c", &ignored_pid, name, &state) == 3;
    std::fclose(f);
    return read && state != 'Z' && state != 'X';
}

bool wait_until_ended(int pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (process_running(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<std::string> command_output(const std::string& command_line) {
    FILE* pipe = popen(command_line.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // pclose gives the shell's wait status; anything but 0 discards the output already collected.
    return pclose(pipe) == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

// ctest sets only the first variable of a test's environment list, and a binary run by hand sets
// none: the folders built in stand in, so nothing lands in the current folder.
std::string build_path(const std::string& relative) {
    const char* b = std::getenv("TAVIK_BUILD_DIR");
    // An absolute argument would replace the base folder, so callers pass relative paths.
    return (fs::path(b ? b : TAVIK_BUILD_DIR_BUILT_IN) / relative).string();
}
std::string source_path(const std::string& relative) {
    const char* s = std::getenv("TAVIK_SOURCE_DIR");
    return (fs::path(s ? s : TAVIK_SOURCE_DIR_BUILT_IN) / relative).string();
}
}  // namespace testing_support
