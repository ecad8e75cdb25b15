#pragma once
// The JSON files older versions kept beside the audio: "{stem}.tavik.json", and before it a JSON
// "{stem}.tavik" (now the live package's name). Still read and probed; contents are opaque text.
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace tavik_document {
// Derived paths only, nothing touched; "Invalid audio path" without a usable stem.
Result<std::string> get_tavik_data_path_for_audio(const std::string& audio_path);
Result<std::string> get_legacy_tavik_package_path_for_audio(const std::string& audio_path);

// The sidecar's text, else a legacy JSON "{stem}.tavik"'s text, else none (a ZIP there is the
// live package). "Failed to read tavik data file: …", "Failed to read fallback tavik data file: …",
// "Legacy .tavik sidecar must be JSON".
Result<std::optional<std::string>> read_tavik_data_file(const std::string& audio_path);
// Writes the sidecar whole and answers its path. "Failed to write tavik data file: …".
Result<std::string> write_tavik_data_file(const std::string& audio_path, const std::string& json_content);
// The first audio path with a regular "{stem}.tavik" or "{stem}.tavik.json" beside it, as given.
std::optional<std::string> probe_adjacent_tavik_data(const std::vector<std::string>& audio_paths);
}  // namespace tavik_document
