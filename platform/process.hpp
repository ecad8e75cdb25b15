#pragma once
// Child processes started from an argument vector, never through a shell. Standard input is always
// /dev/null: a child that inherited the terminal could read a typed key (ffmpeg ends early on "q"
// and still exits 0 with a truncated file). The child is always waited for, so none is left behind.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform {
// How a child ended: an exit code, or the signal that ended it.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
    bool success() const { return code && *code == 0; }
};

// The exit code as an optional value: "Some(1)", or "None" when a signal ended the child.
std::string exit_code_text(const ExitStatus& status);
// How the status reads in a log line: "exit status: 2", or "signal: 9" when a signal ended it.
std::string exit_status_text(const ExitStatus& status);

// What is kept of a child's output: at most kStdoutKept bytes of standard output (a child that
// prints more is cut off and its run fails), and the last kStderrKept bytes of standard error,
// where programs end with what went wrong.
inline constexpr std::size_t kStdoutKept = std::size_t(64) << 20;
inline constexpr std::size_t kStderrKept = std::size_t(64) << 20;

struct ProcessOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

class Command {
public:
    // `program` is a bare name looked up through PATH, or a path.
    explicit Command(std::string program);

    Command& arg(std::string value);
    Command& args(std::initializer_list<std::string> values);
    Command& args(const std::vector<std::string>& values);

    // The child is killed when this process ends, however it ends (a parent-death signal), so no
    // orphan goes on writing files the application no longer tracks.
    Command& die_with_parent();
    // Gives the child at most `limit`: past it the child and its process group are killed and
    // reaped, and output(), output_streamed() and status() fail with "{program} did not finish
    // within N s and was stopped".
    Command& time_limit(std::chrono::milliseconds limit);
    // For programs that read the files named in their arguments (ffmpeg, ffprobe): before the
    // start, an argument naming an existing entry that is neither a regular file nor a folder (a
    // pipe, a device) fails the run with "{argument} is not a regular file", and the time limit is
    // `base` plus `per_mib` for every MiB of the regular files named.
    Command& time_limit_by_files(std::chrono::milliseconds base, std::chrono::milliseconds per_mib);
    // Files the child reads that no argument names, such as the inputs of a concat list: they are
    // checked and counted for the time limit as if they were arguments.
    Command& reads(const std::vector<std::string>& files);

    const std::string& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return args_; }
    bool dies_with_parent() const { return die_with_parent_; }
    // The time limit of a run that starts now, or nullopt for none; fails as described above.
    Result<std::optional<std::chrono::milliseconds>> limit_for_run() const;

    // Runs to the end, reading standard output and standard error concurrently to their end.
    // Fails only when the child cannot be started or waited for, with the system's text
    // ("No such file or directory (os error 2)"), or when it printed more than kStdoutKept
    // ("{program} printed more than 64 MiB and was cut off"); any exit status is a success here.
    // A child started while a ChildScope is bound to the thread joins it.
    Result<ProcessOutput> output() const;
    // As output(), but gives the child at most `limit`: past it the child and whatever it started
    // in its own process group are killed, reaped, and the answer is nullopt. Only for children
    // whose work may be dropped, such as a quick probe of a helper program.
    Result<std::optional<ProcessOutput>> output_within(std::chrono::milliseconds limit) const;
    // As output(), but standard output is handed to `on_stdout` piece by piece as it arrives and
    // not kept (the answer's stdout_bytes stays empty), so a long output needs no memory of its own.
    Result<ProcessOutput> output_streamed(const std::function<void(std::string_view)>& on_stdout) const;
    // Runs to the end with standard output and standard error inherited from this process.
    Result<ExitStatus> status() const;

private:
    std::string program_;
    std::vector<std::string> args_;
    std::vector<std::string> read_files_;
    bool die_with_parent_ = false;
    std::optional<std::chrono::milliseconds> limit_;
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> limit_by_files_;
};
}  // namespace platform
