#pragma once
// A detached golden run: the operation runs on the runtime while the command has already
// answered with the run's id; its end is announced by exactly one "golden-ffmpeg-done" event. It
// is not a job: no job list shows it and it cannot be cancelled.
#include <chrono>
#include <functional>
#include <string>

#include "golden/ffmpeg_operations.hpp"
#include "platform/app.hpp"

namespace golden {
inline constexpr const char* kGoldenFfmpegDoneEvent = "golden-ffmpeg-done";

using GoldenOperation = std::function<Result<platform::json>(const GoldenFfmpegRequest&)>;

// Spawns the run and returns at once. On success the result file is written (golden_ffmpeg_finish)
// before the event {cmd, id, result: the slimmed result}; on failure, an exception from the
// operation included, the event is {cmd, error, id} and nothing is written. `started` is when
// the command accepted the call, for the duration in the log line.
void spawn_golden_async_run(platform::App& app, std::string id, GoldenFfmpegRequest request,
                            std::chrono::steady_clock::time_point started, GoldenOperation operation);

// Whole milliseconds since `start` on the monotonic clock.
long long golden_elapsed_ms(std::chrono::steady_clock::time_point start);
}  // namespace golden
