#include "jobs/ffmpeg_gate.hpp"

namespace jobs {
namespace {
std::string execute_failure(const std::string& os_text) { return "Failed to execute ffmpeg: " + os_text; }
}  // namespace

Result<platform::ProcessOutput> FfmpegGate::output(const platform::Command& command) {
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

platform::Command ffmpeg_command(std::initializer_list<std::string> args) {
    using std::chrono::seconds;
    platform::Command c("ffmpeg");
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
