/*
 * Reads the progress time from ffmpeg's report.
 */
#include "jobs/ffmpeg_progress.hpp"

#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace jobs {
double progress_out_time_sec(std::string_view report) {
    constexpr std::string_view key = "out_time_us=";
    double seconds = 0;
    // Later readable lines overwrite earlier ones, and an unreadable one keeps the last value:
    // 2500000 gives 2.5.
    for (std::string_view line : platform::split_lines(report))
        if (line.starts_with(key))
            if (auto us = platform::parse_decimal(platform::trim_white_space(line.substr(key.size())))) seconds = *us / 1e6;
    return seconds;
}
}  // namespace jobs
