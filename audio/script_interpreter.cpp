/*
 * Finds the Python interpreter and the helper scripts through environment variables, with a
 * default behind each.
 */
#include "audio/script_interpreter.hpp"

#include <filesystem>

#include "platform/env.hpp"

#ifndef TAVIK_SCRIPT_DIR
#error "TAVIK_SCRIPT_DIR must name the build's folder of helper scripts"
#endif

namespace audio {
namespace fs = std::filesystem;

namespace {
bool names_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}
}  // namespace

std::string speech_vad_python() { return platform::env_var("TAVIK_FORCED_ALIGN_PYTHON").value_or("python3"); }

std::optional<std::string> helper_script_path(const char* override_var, const std::string& file_name) {
    // An override that names no regular file is passed over without an error, and the bundled
    // script is tried.
    if (auto named = platform::env_var(override_var); named && names_regular_file(*named)) return named;
    std::error_code ec;
    // canonical also fails for a missing file, which ec reports.
    fs::path bundled = fs::canonical(fs::path(TAVIK_SCRIPT_DIR) / file_name, ec);
    if (ec || !names_regular_file(bundled)) return std::nullopt;
    return bundled.string();
}
}  // namespace audio
