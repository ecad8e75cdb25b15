#include "platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_scope.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace platform {
std::string exit_code_text(const ExitStatus& status) {
    return status.code ? fmt::format("Some({})", *status.code) : std::string("None");
}

std::string exit_status_text(const ExitStatus& status) {
    if (status.code) return fmt::format("exit status: {}", *status.code);
    if (status.signal) return fmt::format("signal: {}", *status.signal);
    return "exit status: unknown";
}

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string value) {
    args_.push_back(std::move(value));
    return *this;
}
Command& Command::args(std::initializer_list<std::string> values) {
    for (const auto& v : values) args_.push_back(v);
    return *this;
}
Command& Command::args(const std::vector<std::string>& values) {
    args_.insert(args_.end(), values.begin(), values.end());
    return *this;
}
Command& Command::die_with_parent() {
    die_with_parent_ = true;
    return *this;
}
Command& Command::time_limit(std::chrono::milliseconds limit) {
    limit_ = limit;
    return *this;
}
Command& Command::time_limit_by_files(std::chrono::milliseconds base, std::chrono::milliseconds per_mib) {
    limit_by_files_ = {base, per_mib};
    return *this;
}

Command& Command::reads(const std::vector<std::string>& files) {
    read_files_.insert(read_files_.end(), files.begin(), files.end());
    return *this;
}

Result<std::optional<std::chrono::milliseconds>> Command::limit_for_run() const {
    if (!limit_by_files_) return limit_;
    std::uint64_t bytes = 0;
    std::vector<std::string> files = args_;
    files.insert(files.end(), read_files_.begin(), read_files_.end());
    for (const auto& a : files) {
        struct stat st {};
        if (a.empty() || ::stat(a.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!S_ISREG(st.st_mode)) return fail(a + " is not a regular file");
        bytes += static_cast<std::uint64_t>(st.st_size);
    }
    const auto [base, per_mib] = *limit_by_files_;
    return std::optional(base + per_mib * static_cast<std::int64_t>(bytes / (1024 * 1024)));
}

namespace {
// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Pipe {
    Fd read, write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    // Close-on-exec, so a child started by another thread at the same time cannot hold our ends open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    Pipe p;
    p.read.fd = fds[0];
    p.write.fd = fds[1];
    return p;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// A started child and the scope it joined, if any.
struct Child {
    pid_t pid = -1;
    std::shared_ptr<ChildScope> scope;
};

ExitStatus status_of(int raw) {
    ExitStatus st;
    if (WIFEXITED(raw)) st.code = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) st.signal = WTERMSIG(raw);
    return st;
}

// Reaps a child that has exited, after taking it out of its scope: until the reaping its id
// cannot be given to another process, so a scope never signals a stranger.
Result<ExitStatus> reap(const Child& child) {
    if (child.scope) child.scope->remove(child.pid);
    int raw = 0;
    while (::waitpid(child.pid, &raw, 0) < 0) {
        if (errno != EINTR) return fail(os_error_text(errno));
    }
    return status_of(raw);
}

// Whether the child has exited, without reaping it; with `block` it waits for that.
Result<bool> has_exited(const Child& child, bool block) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) < 0) {
        if (errno != EINTR) return fail(os_error_text(errno));
    }
    return info.si_pid == child.pid;
}

Result<ExitStatus> wait_child(const Child& child) {
    TRY(has_exited(child, true));
    return reap(child);
}

// The program's file as execve needs it: a name with a slash as it is, a bare name through PATH.
Result<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = ::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return fail(os_error_text(ENOENT));
}

// As start() below, for a child that the kernel kills when this process ends (a parent-death
// signal, which posix_spawn cannot set). Between fork and exec only async-signal-safe calls are
// made; a failed exec reports its errno through a close-on-exec pipe.
Result<pid_t> start_tied(const Command& cmd, const Pipe* out, const Pipe* err, bool own_group) {
    const std::string exe = TRY(resolve_program(cmd.program()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cmd.program().c_str()));
    for (const auto& a : cmd.arguments()) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Pipe report = TRY(make_pipe());
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return fail(os_error_text(errno));
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent ended before the signal was armed
        if (own_group) ::setpgid(0, 0);
        const int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
        if (out) ::dup2(out->write.fd, STDOUT_FILENO);
        if (err) ::dup2(err->write.fd, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(exe.c_str(), argv.data(), environ);
        const int e = errno;
        (void)!::write(report.write.fd, &e, sizeof e);
        ::_exit(127);
    }
    // The parent sets the group too, so that it exists before anyone signals it.
    if (own_group) ::setpgid(pid, pid);
    report.write.reset();
    int exec_errno = 0;
    ssize_t n;
    do n = ::read(report.read.fd, &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
        return fail(os_error_text(exec_errno));
    }
    return pid;
}

// Starts the child with stdin from /dev/null; `out`/`err`, when given, become its stdout/stderr.
// With `own_group` the child leads a new process group, so it can be killed with its children.
Result<pid_t> start_pid(const Command& cmd, const Pipe* out, const Pipe* err, bool own_group) {
    if (cmd.dies_with_parent()) return start_tied(cmd, out, err, own_group);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out) posix_spawn_file_actions_adddup2(actions.get(), out->write.fd, STDOUT_FILENO);
    if (err) posix_spawn_file_actions_adddup2(actions.get(), err->write.fd, STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cmd.program().c_str()));
    for (const auto& a : cmd.arguments()) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child starts with no blocked signals and SIGPIPE at its default, whatever this thread has.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, cmd.program().c_str(), actions.get(), &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    return pid;
}

// As start_pid, for a child that joins the thread's scope, if one is bound, as a group of its own.
Result<Child> start(const Command& cmd, const Pipe* out, const Pipe* err, bool own_group = false) {
    Child child{-1, ChildScope::current()};
    if (child.scope && child.scope->ended())
        return fail(fmt::format("{} was not started: its work was given up", cmd.program()));
    child.pid = TRY(start_pid(cmd, out, err, own_group || child.scope));
    if (child.scope) child.scope->add(child.pid);
    return child;
}

// What the reading keeps of a child's two streams.
struct Capture {
    std::string& out;
    std::string& err;
    bool out_cut = false;  // standard output passed kStdoutKept and was no longer read
};

// Keeps the last kStderrKept bytes of standard error; the front goes only once twice that has
// gathered, so each byte is moved at most once.
void keep_tail(std::string& sink, std::string_view bytes) {
    sink.append(bytes);
    if (sink.size() > 2 * kStderrKept) sink.erase(0, sink.size() - kStderrKept);
}

// Reads both pipes to their end at the same time, so a child filling one never blocks on it.
// Standard output past kStdoutKept is not read: its pipe is closed, which ends a child that goes
// on writing. With a deadline it stops when the deadline passes and answers false; otherwise true.
Result<bool> drain(Fd& out, Fd& err, Capture& capture,
                   std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                   const std::function<void(std::string_view)>* on_stdout = nullptr) {
    char buf[65536];
    while (out.fd >= 0 || err.fd >= 0) {
        pollfd fds[2] = {{out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        if (::poll(fds, 2, wait_ms) < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Fd& fd = i == 0 ? out : err;
            ssize_t n = ::read(fd.fd, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || errno != EINTR) fd.reset();
                continue;
            }
            const std::string_view bytes(buf, static_cast<size_t>(n));
            if (i == 1) keep_tail(capture.err, bytes);
            else if (on_stdout) (*on_stdout)(bytes);
            else if (capture.out.size() + bytes.size() <= kStdoutKept) capture.out.append(bytes);
            else {
                capture.out_cut = true;
                fd.reset();
            }
        }
    }
    return true;
}

// Waits for the child until the deadline; nullopt when it is still running then.
Result<std::optional<ExitStatus>> wait_child_until(const Child& child, std::chrono::steady_clock::time_point deadline) {
    int pause_us = 2000;
    for (;;) {
        if (TRY(has_exited(child, false))) return reap(child);
        if (std::chrono::steady_clock::now() >= deadline) return std::optional<ExitStatus>{};
        // Only the exit itself is awaited here: soon after the pipes closed, later for a child
        // without pipes; the pause grows so a long wait costs little.
        ::usleep(pause_us);
        pause_us = std::min(pause_us * 2, 50'000);
    }
}

// The failure of a child that printed more than is kept.
std::string too_much_output_text(const Command& cmd) {
    return fmt::format("{} printed more than {} MiB and was cut off", cmd.program(), kStdoutKept / (1024 * 1024));
}
}  // namespace

Result<ProcessOutput> Command::output() const { return output_streamed(nullptr); }

namespace {
// The failure of a child stopped at its time limit.
std::string over_time_text(const Command& cmd, std::chrono::milliseconds limit) {
    return fmt::format("{} did not finish within {} s and was stopped", cmd.program(),
                       std::chrono::ceil<std::chrono::seconds>(limit).count());
}

// Waits for a child with a time limit; past it the child's group is killed and reaped.
Result<ExitStatus> wait_limited(const Command& cmd, const Child& child, std::chrono::steady_clock::time_point deadline,
                                std::chrono::milliseconds limit, bool still_reading = false) {
    std::optional<ExitStatus> st;
    if (!still_reading) st = TRY(wait_child_until(child, deadline));
    if (st) return *st;
    ::kill(-child.pid, SIGKILL);
    TRY(wait_child(child));
    return fail(over_time_text(cmd, limit));
}
}  // namespace

Result<ProcessOutput> Command::output_streamed(const std::function<void(std::string_view)>& on_stdout) const {
    const auto limit = TRY(limit_for_run());
    Pipe out = TRY(make_pipe());
    Pipe err = TRY(make_pipe());
    const Child child = TRY(start(*this, &out, &err, limit.has_value()));
    out.write.reset();
    err.write.reset();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit) deadline = std::chrono::steady_clock::now() + *limit;
    ProcessOutput result;
    Capture capture{result.stdout_bytes, result.stderr_bytes};
    auto drained = drain(out.read, err.read, capture, deadline, on_stdout ? &on_stdout : nullptr);
    // Reap even when reading failed, so no child is left behind.
    out.read.reset();
    err.read.reset();
    auto st = limit ? wait_limited(*this, child, *deadline, *limit, !drained || !*drained) : wait_child(child);
    if (!drained) return fail(drained.error());
    result.status = TRY(std::move(st));
    if (capture.out_cut) return fail(too_much_output_text(*this));
    return result;
}

Result<std::optional<ProcessOutput>> Command::output_within(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Pipe out = TRY(make_pipe());
    Pipe err = TRY(make_pipe());
    const Child child = TRY(start(*this, &out, &err, true));
    out.write.reset();
    err.write.reset();
    ProcessOutput result;
    Capture capture{result.stdout_bytes, result.stderr_bytes};
    auto drained = drain(out.read, err.read, capture, deadline);
    out.read.reset();
    err.read.reset();
    std::optional<ExitStatus> st;
    if (drained && *drained) st = TRY(wait_child_until(child, deadline));
    if (!st) {
        // Out of time (or reading failed): end the child's whole group and reap it.
        ::kill(-child.pid, SIGKILL);
        auto reaped = wait_child(child);
        if (!drained) return fail(drained.error());
        TRY(std::move(reaped));
        return std::optional<ProcessOutput>{};
    }
    if (capture.out_cut) return fail(too_much_output_text(*this));
    result.status = *st;
    return std::optional<ProcessOutput>(std::move(result));
}

Result<ExitStatus> Command::status() const {
    const auto limit = TRY(limit_for_run());
    const Child child = TRY(start(*this, nullptr, nullptr, limit.has_value()));
    if (limit) return wait_limited(*this, child, std::chrono::steady_clock::now() + *limit, *limit);
    return wait_child(child);
}
}  // namespace platform
