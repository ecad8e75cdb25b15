#pragma once
// Opening a file or an address with the desktop's default handler: xdg-open, started from an
// argument vector (never a shell), so the target is one argument whatever it holds.
#include <string>

#include "platform/process.hpp"
#include "platform/result.hpp"

namespace platform {
// The opener for `target`, ready to run; fails with the system's "not found" text
// ("No such file or directory (os error 2)") when no xdg-open is on PATH.
Result<Command> default_opener(const std::string& target);

// Runs the opener and waits for it to hand the target over and exit. Fails with the start failure,
// or "xdg-open exited unsuccessfully (exit status: N)" followed by what it said on standard error.
Status open_with_default_handler(const std::string& target);
}  // namespace platform
