/*
 * Scans the command line first, so a match there makes the environment lookup unnecessary.
 */
#include "platform/golden_mode.hpp"

#include "platform/env.hpp"

namespace platform {
bool is_golden_run() {
    for (const auto& a : command_line())
        if (a == "--golden-run") return true;
    auto mode = env_var("TAVIK_GOLDEN_MODE");
    return mode && *mode == "run";
}
}  // namespace platform
