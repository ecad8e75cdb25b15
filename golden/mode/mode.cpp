/*
 * Golden-run mode is on with the exact argument "--golden-run" or with TAVIK_GOLDEN_MODE equal to
 * "run".
 */
#include "golden/mode/mode.hpp"

#include "platform/env.hpp"

namespace golden {
bool is_golden_run() {
    for (const auto& a : platform::command_line())
        if (a == "--golden-run") return true;
    auto mode = platform::env_var("TAVIK_GOLDEN_MODE");
    return mode && *mode == "run";
}
}  // namespace golden
