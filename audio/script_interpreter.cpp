#include "audio/script_interpreter.hpp"

#include "platform/env.hpp"

namespace audio {
std::string speech_vad_python() { return platform::env_var("TAVIK_FORCED_ALIGN_PYTHON").value_or("python3"); }
}  // namespace audio
