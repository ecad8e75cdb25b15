#pragma once
namespace platform {
// A golden run: some command-line argument (the program's name included) equals "--golden-run",
// or TAVIK_GOLDEN_MODE holds exactly "run". Evaluated afresh on every call.
bool is_golden_run();
}  // namespace platform
