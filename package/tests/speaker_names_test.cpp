// Speakers in the views as the editor shows them.
#include <gtest/gtest.h>

#include "package/speaker_names.hpp"

using namespace tavik_package;
using platform::json;

// The function rewrites the speakers in place. A channel's label replaces a missing speaker or a
// placeholder tag, but not a name someone gave; that name is only cleaned at its ends. If nothing
// is left to show, the word gets the text SPEAKER.
TEST(SpeakerNames, AsTheEditorShowsThem) {
    // The blanks around the first label show that labels are trimmed too. Channel 7, used by one
    // case, has no entry here.
    const json config = json::parse(R"([{"index":0,"label":" Judge Lee "},{"index":1,"label":""},{"index":2,"label":"Counsel"}])");
    struct Case { const char* why; std::optional<std::string> speaker; std::optional<std::int64_t> channel; std::string shown; };
    const Case cases[] = {
        {"a tag on a labelled channel shows the label", "SPEAKER_01", 0, "Judge Lee"},
        {"so does a channel tag", "Channel 3", 2, "Counsel"},
        {"and no speaker at all", std::nullopt, 0, "Judge Lee"},
        {"an empty label is no label", "SPEAKER_02", 1, "SPEAKER_02"},
        {"a name the user gave is kept on any channel", "Ms. Ortiz", 0, "Ms. Ortiz"},
        {"a tag without a channel shows as it is", "spk 4", std::nullopt, "spk 4"},
        {"break signs and blanks go", " Clerk\u200B ", std::nullopt, "Clerk"},
        {"nothing shows SPEAKER", "\u200B", std::nullopt, "SPEAKER"},
        {"an unlabelled channel's empty speaker too", std::nullopt, 7, "SPEAKER"},
    };
    std::vector<ParsedWord> words;
    for (const auto& c : cases) words.push_back({0, 1, "w", c.speaker, c.channel});
    // The words of all cases go through in one call, so a label given to one word must not spill
    // over to the next, and the order has to stay for the comparison by index.
    name_speakers_as_shown(words, config);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i].speaker, cases[i].shown) << cases[i].why;

    std::vector<ParsedWord> unconfigured = {{0, 1, "w", "SPEAKER_00", 0}};
    name_speakers_as_shown(unconfigured, std::nullopt);
    EXPECT_EQ(unconfigured[0].speaker, "SPEAKER_00") << "without a channel configuration the tag shows";
}

// What counts as a placeholder decides whether a channel label may replace the speaker. A wrong
// yes would overwrite a real name, so near misses such as "chair 1" and "otherwise" are listed
// beside the tags.
TEST(SpeakerNames, PlaceholderTags) {
    struct Case { std::string speaker; bool placeholder; const char* why; };
    const Case cases[] = {
        {"SPEAKER_01", true, "a diarisation tag"},
        {"speaker-2", true, "any case, a dash"},
        {"Spk\t3", true, "a blank of any kind between"},
        {"channel7", true, "no separator"},
        {"CH 12", true, "the short channel tag"},
        {"Unknown Speaker", true, "unknown, with or without the word speaker"},
        {"unknown", true, ""},
        {"OTHER", true, ""},
        {"speaker" + std::string(30000, '9'), true, "any number of digits, checked in linear time"},
        {"speaker", false, "a tag needs its number"},
        {"speaker__1", false, "one separator at most"},
        {"speaker 1a", false, "digits only after the tag"},
        {"chair 1", false, "another word"},
        {"otherwise", false, "a word that begins like a tag"},
        {"speaker \u0661", false, "digits are ASCII"},
        {"Dr. Unknown", false, "a name"},
    };
    // The name is cut to 40 bytes in the message because one case is 30,007 bytes long.
    for (const auto& c : cases) EXPECT_EQ(is_placeholder_speaker(c.speaker), c.placeholder) << c.speaker.substr(0, 40) << ": " << c.why;
}
