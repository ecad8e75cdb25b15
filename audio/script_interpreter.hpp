#pragma once
// The helper scripts (speech activity, forced alignment): where they are and what runs them.
#include <optional>
#include <string>

namespace audio {
// TAVIK_FORCED_ALIGN_PYTHON when set and valid UTF-8 (even when empty), else "python3". Read anew
// on every call.
std::string speech_vad_python();

// The helper script `file_name`: the environment variable `override_var` when it names a regular
// file (as given), else that file in the build's script folder (TAVIK_SCRIPT_DIR, absolute) when it
// exists; nothing otherwise. Looked up anew on every call.
std::optional<std::string> helper_script_path(const char* override_var, const std::string& file_name);
}  // namespace audio
