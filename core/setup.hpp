#pragma once
#include "platform/app.hpp"

namespace core {
// The shared state every command may need: job registry, ffmpeg gate, the analyses of the
// background jobs, perf and timing logs; and the work notes of unfinished work.
// The setup hook and headless runs (tavik-invoke, tests) both call it.
void register_core_state(platform::App& app);

// The one-time setup hook, run by the shell on the main thread once the window "main" exists.
// With TAVIK_DEBUG set it opens the log file and sends every log line to the pages as "log://log".
Status setup_app(platform::App& app);
}  // namespace core
