#include "package/speaker_names.hpp"

#include <map>
#include <regex>

#include "platform/text.hpp"

namespace tavik_package {
namespace {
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
    std::erase_if(labels, [](const auto& entry) { return entry.second.empty(); });
    return labels;
}
}  // namespace

bool is_placeholder_speaker(const std::string& speaker) {
    static const std::regex placeholder(R"(^((speaker|spk|channel|ch)[_\s-]?\d+|unknown( speaker)?|other)$)",
                                        std::regex::icase | std::regex::optimize);
    const std::string clean = without_break_signs(speaker);
    return clean.empty() || std::regex_match(clean, placeholder);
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
        const std::string clean = without_break_signs(own);
        w.speaker = clean.empty() ? "SPEAKER" : clean;
    }
}
}  // namespace tavik_package
