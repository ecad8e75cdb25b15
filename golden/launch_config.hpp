#pragma once
// The launch configuration of a golden run: where the harness put the request file.
#include "platform/json.hpp"

namespace golden {
// {"requestPath": TAVIK_GOLDEN_REQUEST as read, untrimmed}, or null when it is unset or blank.
// Outside golden-run mode the path must also exist (symbolic links followed); in golden-run mode
// it is answered unchecked, and reading it is the interface's business.
platform::json golden_launch_config();
}  // namespace golden
