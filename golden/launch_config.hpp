#pragma once
// The launch configuration of a golden run: where the harness put the request file.
#include "platform/json.hpp"

namespace golden {
// {"requestPath": TAVIK_GOLDEN_REQUEST as read, untrimmed}. In golden-run mode it is answered
// unchecked, also unset or blank (as ""), and reading it is the interface's business; outside it
// the answer is null unless the path is not blank and exists (symbolic links followed).
platform::json golden_launch_config();
}  // namespace golden
