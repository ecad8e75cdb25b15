#pragma once
// Speakers named in every view as the editor shows them: a placeholder tag ("SPEAKER_01",
// "Channel 2", "spk 3", "unknown") on a channel the user labelled shows that label; any other
// speaker shows its own text without the editor's paragraph-break signs (U+200B), trimmed;
// nothing at all shows "SPEAKER".
#include <optional>
#include <string>
#include <vector>

#include "package/subtitles.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace tavik_package {
bool is_placeholder_speaker(const std::string& speaker);

// The longest speaker a received transcript may give a word: a name, or a tag, with room to spare.
inline constexpr std::size_t kMaxSpeakerLabelBytes = 1000;
// Refuses words (JSON objects; other values are not looked at) whose speaker is longer than that.
Status check_speaker_labels(const std::vector<platform::json>& words);
// Sets each word's speaker to its shown name; `channel_config` is the transcript's channel
// configuration (a list of {index, label}), when it has one.
void name_speakers_as_shown(std::vector<ParsedWord>& words, const std::optional<platform::json>& channel_config);
}  // namespace tavik_package
