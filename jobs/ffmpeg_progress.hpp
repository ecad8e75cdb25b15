#pragma once
// What ffmpeg's `-progress` report says of a run: key=value lines, written as the run goes and once
// more at its end.
#include <string_view>

namespace jobs {
// The time the last line "out_time_us=N" of the report gives, in seconds: how far the run decoded
// (or wrote). 0 when no such line reads as a number.
double progress_out_time_sec(std::string_view report);
}  // namespace jobs
