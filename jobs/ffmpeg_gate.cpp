/*
 * Runs ffmpeg children under a shared count of permits, builds the ffmpeg and ffprobe commands and
 * words their failures. The three gate methods take one path: acquire a permit, run the command,
 * and turn only a failure to run it into an error. A child that ran and exited badly still comes
 * back as a value, so the caller must check its status and can then pass the same command and
 * output to child_failure_text.
 */
#include "jobs/ffmpeg_gate.hpp"

#include <cctype>
#include <fmt/format.h>

#include "platform/json.hpp"

namespace jobs {
namespace {
std::string execute_failure(const std::string& os_text) { return "Failed to execute ffmpeg: " + os_text; }
}  // namespace

Result<platform::ProcessOutput> FfmpegGate::output(const platform::Command& command) {
    // Held by a local, so that each return below gives the permit back, and only after the run is
    // over.
    auto permit = permits_.acquire();
    auto run = command.output();
    if (!run) return fail(execute_failure(run.error()));
    return run;
}

Result<platform::ProcessOutput> FfmpegGate::output_streamed(const platform::Command& command,
                                                            const std::function<void(std::string_view)>& on_stdout) {
    auto permit = permits_.acquire();
    auto run = command.output_streamed(on_stdout);
    if (!run) return fail(execute_failure(run.error()));
    return run;
}

Result<platform::ExitStatus> FfmpegGate::status(const platform::Command& command) {
    auto permit = permits_.acquire();
    auto run = command.status();
    if (!run) return fail(execute_failure(run.error()));
    return run;
}

namespace {
// The failure text shows this much of the end of standard error.
constexpr std::size_t kComplaintTail = 4000;

// The text with each " @ 0x{hex}]" read as "]": the address of the component that spoke.
std::string without_addresses(std::string_view text) {
    constexpr std::string_view kAt = " @ 0x";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kAt.size()) == kAt) {
            std::size_t end = i + kAt.size();
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
            // At least one hex digit and the closing bracket are required; otherwise the text is
            // copied as it is. "[mp3 @ 0x55d0] bad" gives "[mp3] bad": the jump lands on the
            // bracket, which the next turn copies.
            if (end > i + kAt.size() && end < text.size() && text[end] == ']') {
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}
}  // namespace

std::string child_failure_text(const platform::Command& command, const platform::ProcessOutput& run) {
    std::string_view said = run.stderr_bytes;
    // Of 5000 bytes the first 1000 go. The cut may split a character, so the UTF-8 conversion
    // comes after it.
    if (said.size() > kComplaintTail) said.remove_prefix(said.size() - kComplaintTail);
    std::string text = without_addresses(platform::lossy_utf8(said));
    const std::string ended = fmt::format("{} ended with {}", command.program(), platform::exit_status_text(run.status));
    if (text.empty()) return ended + " and printed nothing";
    if (!run.status.signal) return text;
    return text + (text.ends_with('\n') ? "" : "\n") + ended;
}

platform::Command ffmpeg_command(std::initializer_list<std::string> args) {
    using std::chrono::seconds;
    platform::Command c("ffmpeg");
    // Files of 10 MiB in all allow 600 + 10 * 30 = 900 s.
    c.args(args).die_with_parent().time_limit_by_files(seconds(600), seconds(30));
    return c;
}

platform::Command ffprobe_command(std::initializer_list<std::string> args) {
    using std::chrono::seconds;
    platform::Command c("ffprobe");
    c.args(args).die_with_parent().time_limit_by_files(seconds(60), seconds(2));
    return c;
}
}  // namespace jobs
