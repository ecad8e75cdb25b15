#pragma once
// The usage trace: the recipe engine's diary of paid-service calls, stamped and appended to the
// global usage-trace.log and, when a transcript is named, to the one in its working directory.
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace core {
Status append_usage_trace_log(const std::string& line, const std::optional<std::string>& transcript_id);
}  // namespace core
