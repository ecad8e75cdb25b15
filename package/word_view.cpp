#include "package/word_view.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/text.hpp"

namespace tavik_package {
namespace {
// Bounds are widened by a millisecond: stored paragraph times are rounded where words are not.
constexpr double kBoundsSlack = 0.001;

std::vector<ExportParagraph> from_stored(const std::vector<platform::json>& stored, const std::vector<ParsedWord>& words) {
    std::vector<ExportParagraph> out;
    for (const auto& p : stored) {
        if (!p.is_object()) continue;
        auto speaker = p.find("speaker"), start = p.find("start"), end = p.find("end");
        if (speaker == p.end() || start == p.end() || end == p.end()) continue;
        if (!speaker->is_string() || !start->is_number() || !end->is_number()) continue;
        ExportParagraph para{speaker->get<std::string>(), start->get<double>(), end->get<double>(), {}};
        for (const auto& w : words)
            if (w.start >= para.start - kBoundsSlack && w.end <= para.end + kBoundsSlack) para.words.push_back(w);
        // Named by its words, named as the editor shows them: a speaker renamed there after the
        // paragraphs were stored shows its new name.
        if (!para.words.empty() && para.words.front().speaker) para.speaker = *para.words.front().speaker;
        if (para.words.empty()) {
            auto text = p.find("text");
            std::string own = text != p.end() && text->is_string() ? text->get<std::string>() : std::string();
            para.words.push_back({para.start, para.end, std::move(own), para.speaker, std::nullopt});
        }
        out.push_back(std::move(para));
    }
    return out;
}

// Each placeholder of the template filled in one pass: a value is never searched again, so a
// speaker named "{text}" or a word "{timestamp}" is shown as typed.
std::string fill_template(std::string_view tmpl, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    for (size_t i = 0; i < tmpl.size();) {
        auto hit = std::find_if(values.begin(), values.end(), [&](const auto& v) { return tmpl.substr(i).starts_with(v.first); });
        if (hit == values.end()) {
            out += tmpl[i++];
            continue;
        }
        out += hit->second;
        i += hit->first.size();
    }
    return out;
}

std::vector<ExportParagraph> from_words(const std::vector<ParsedWord>& words) {
    std::vector<ExportParagraph> out;
    std::string current;
    for (const auto& w : words) {
        std::string label = speaker_label_for_word(w);
        if (out.empty() || label != current) {
            out.push_back({label, w.start, w.end, {}});
            current = std::move(label);
        }
        out.back().words.push_back(w);
        out.back().end = w.end;
    }
    return out;
}
}  // namespace

std::vector<ExportParagraph> paragraphs_from_json_or_words(const std::vector<platform::json>& paragraphs,
                                                           const std::vector<ParsedWord>& words) {
    return paragraphs.empty() ? from_words(words) : from_stored(paragraphs, words);
}

std::string format_speaker_paragraphs_for_export(const std::vector<ExportParagraph>& paragraphs,
                                                 const std::string& line_template, bool blank_line_between) {
    std::string tmpl = line_template;
    platform::replace_all(tmpl, "<newline>", "\n");
    platform::replace_all(tmpl, "<NEWLINE>", "\n");
    const char* separator = blank_line_between ? "\n\n" : "\n";
    std::string out;
    bool first = true;
    for (const auto& p : paragraphs) {
        // A line break inside a word or a name would start a paragraph of its own, with a forged
        // time and speaker: the document's lines are the template's alone.
        std::string text(platform::trim_white_space(single_line_cue_text(join_words(p.words))));
        if (text.empty()) continue;
        const std::string line = fill_template(tmpl, {{"{speakerName}", single_line_cue_text(p.speaker)},
                                                      {"{text}", text},
                                                      {"{timestamp}", hours_minutes_seconds(saturating_count(std::floor(p.start)))}});
        if (!first) out += separator;
        out += line;
        first = false;
    }
    return out;
}
}  // namespace tavik_package
