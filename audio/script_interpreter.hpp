#pragma once
// The interpreter that runs the helper scripts (speech activity, forced alignment).
#include <string>

namespace audio {
// TAVIK_FORCED_ALIGN_PYTHON when set and valid UTF-8 (even when empty), else "python3". Read anew
// on every call.
std::string speech_vad_python();
}  // namespace audio
