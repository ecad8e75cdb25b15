#pragma once
// The ffmpeg gate: at most two gated ffmpeg children exist at any time across the application. A
// permit is taken before the child starts and given back only after it has exited and its output
// was read to the end. It is the last lock in the order job permit, peak lock, gate permit.
#include <cstddef>

#include "platform/process.hpp"
#include "platform/semaphore.hpp"

namespace jobs {
class FfmpegGate {
public:
    static constexpr const char* kStateName = "FfmpegGate";
    static constexpr std::size_t kPermits = 2;

    explicit FfmpegGate(std::size_t permits = kPermits) : permits_(permits) {}

    // Runs a prepared ffmpeg command under one permit and answers whatever its exit status is.
    // "Failed to execute ffmpeg: {os text}" when it cannot be started or waited for.
    Result<platform::ProcessOutput> output(const platform::Command& command);
    // As output(), with standard output handed to `on_stdout` as it arrives (Command::output_streamed).
    Result<platform::ProcessOutput> output_streamed(const platform::Command& command,
                                                    const std::function<void(std::string_view)>& on_stdout);
    // The same with standard output and standard error left to the application's own.
    Result<platform::ExitStatus> status(const platform::Command& command);

    std::size_t free_permits() const { return permits_.available(); }

private:
    platform::Semaphore permits_;
};

// Why a child of ffmpeg's family failed, as the failure's text: the tail of what it printed on
// standard error, without the per-run address of the component that spoke ("[mp3 @ 0x55…]" reads
// "[mp3]", so one fault reads the same every time), followed by how it ended when a signal ended
// it; "{program} ended with exit status: 1 and printed nothing" when it printed nothing.
std::string child_failure_text(const platform::Command& command, const platform::ProcessOutput& run);

// A command for the program "ffmpeg", found through PATH. It dies with the application, refuses
// pipes and devices among its files, and is stopped after 10 minutes plus 30 s per MiB of its
// files (Command::time_limit_by_files): a stuck child must not hold a gate permit for ever.
platform::Command ffmpeg_command(std::initializer_list<std::string> args = {});
// The same for "ffprobe", which reads little of a file: 60 s plus 2 s per MiB.
platform::Command ffprobe_command(std::initializer_list<std::string> args = {});
}  // namespace jobs
