/*
 * Decides which speaker name a word ends up with and refuses overlong names in raw JSON words.
 * Naming first turns the channel configuration into a lookup table, then rewrites the words in
 * place, and a label is used only when the word has a channel and its own name is a placeholder.
 * The length check is separate: it reads unparsed words and changes nothing.
 */
#include "package/speaker_names.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <map>

#include "platform/text.hpp"

namespace tavik_package {
namespace {
// The signs go before the trim because one at either end could shield the blanks behind it: U+200B
// followed by " Anna" becomes "Anna".
std::string without_break_signs(std::string text) {
    platform::replace_all(text, "\u200B", "");
    return std::string(platform::trim_white_space(text));
}

std::map<std::int64_t, std::string> channel_labels(const std::optional<platform::json>& config) {
    std::map<std::int64_t, std::string> labels;
    if (!config || !config->is_array()) return labels;
    for (const auto& entry : *config) {
        if (!entry.is_object()) continue;
        auto index = entry.find("index"), label = entry.find("label");
        if (index == entry.end() || !index->is_number_integer() || label == entry.end() || !label->is_string()) continue;
        // The first entry of a channel decides, as in the editor; an empty label is none.
        labels.emplace(index->get<std::int64_t>(), platform::trim_white_space(label->get<std::string>()));
    }
    // Empty labels are dropped only after the loop, so an empty first entry still holds its
    // channel against a later duplicate and that channel ends up with no label.
    std::erase_if(labels, [](const auto& entry) { return entry.second.empty(); });
    return labels;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_tag_separator(char c) { return c == '_' || c == '-' || c == ' ' || (c >= '\t' && c <= '\r'); }

// "{tag}{separator}?{digits}" for a tag word of a speaker or a channel, in ASCII of any case. Checked
// by hand: a label comes from packages and services, and its length is theirs to choose.
bool is_numbered_tag(std::string_view lower) {
    static constexpr std::array<std::string_view, 4> kTags = {"speaker", "spk", "channel", "ch"};
    for (std::string_view tag : kTags) {
        if (!lower.starts_with(tag)) continue;
        std::string_view number = lower.substr(tag.size());
        if (!number.empty() && is_tag_separator(number.front())) number.remove_prefix(1);
        // The empty check matters because all_of accepts an empty range, which would make a bare
        // "speaker" a tag. "spk_01" loses one separator and leaves "01", a match; "spk__1" leaves
        // "_1" and fails.
        if (!number.empty() && std::ranges::all_of(number, is_ascii_digit)) return true;
    }
    return false;
}
}  // namespace

bool is_placeholder_speaker(const std::string& speaker) {
    const std::string clean = without_break_signs(speaker);
    if (clean.empty()) return true;
    // Lowered first, since the words below and the tag list are compared in lower case.
    const std::string lower = platform::ascii_lower(clean);
    return lower == "unknown" || lower == "unknown speaker" || lower == "other" || is_numbered_tag(lower);
}

Status check_speaker_labels(const std::vector<platform::json>& words) {
    for (const auto& w : words) {
        if (!w.is_object()) continue;
        auto speaker = w.find("speaker");
        // Counts bytes of the untrimmed text, not characters; exactly kMaxSpeakerLabelBytes still
        // passes.
        if (speaker != w.end() && speaker->is_string() && speaker->get_ref<const std::string&>().size() > kMaxSpeakerLabelBytes)
            return fail(fmt::format("a word's speaker is longer than {} bytes", kMaxSpeakerLabelBytes));
    }
    return {};
}

void name_speakers_as_shown(std::vector<ParsedWord>& words, const std::optional<platform::json>& channel_config) {
    const auto labels = channel_labels(channel_config);
    for (auto& w : words) {
        const std::string own = w.speaker.value_or("");
        if (w.channel && is_placeholder_speaker(own))
            if (auto label = labels.find(*w.channel); label != labels.end()) {
                w.speaker = label->second;
                continue;
            }
        // Also reached by a placeholder whose channel has no label, so "SPEAKER_01" then stays as
        // it is.
        const std::string clean = without_break_signs(own);
        w.speaker = clean.empty() ? "SPEAKER" : clean;
    }
}
}  // namespace tavik_package
