#pragma once
// What a golden run keeps of an operation's result, and the result file it leaves beside the
// transcript for comparison with earlier runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace golden {
// A non-object comes back as it is, so does an object for an unknown `cmd`; otherwise exactly the
// operation's kept keys, each null where the result lacks it.
platform::json slim_golden_ffmpeg_result(std::string_view cmd, const platform::json& result);

// "golden_ffmpeg_{cmd, '.' as '_'}_{unix_ms}.json".
std::string golden_result_file_name(std::string_view cmd, std::int64_t unix_ms);

// Slims the result and, for a transcript id that is not blank, writes it compact (sorted keys, no
// final line break) into the transcript's working directory. Never fails: a result file that
// cannot be written is simply missing. Answers the slimmed value.
platform::json golden_ffmpeg_finish(const std::optional<std::string>& transcript_id, std::string_view cmd,
                                    const platform::json& result);
}  // namespace golden
