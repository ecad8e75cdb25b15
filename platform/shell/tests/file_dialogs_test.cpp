// Filter patterns and the scripted dialog host of test builds.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <clocale>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json.hpp"
#include "platform/shell/file_dialogs.hpp"
#include "tests/support/locales.hpp"
#include "tests/support/test_env.hpp"

namespace {
using platform::FileDialogRequest;
using platform::shell::extension_pattern;

TEST(DialogFilters, ExtensionsMatchInAnyLetterCase) {
    EXPECT_EQ(extension_pattern("trm"), "*.[tT][rR][mM]");  // Hearing.TRM is offered too
    EXPECT_EQ(extension_pattern("m4a"), "*.[mM]4[aA]");     // digits stay as they are
    EXPECT_EQ(extension_pattern(".srt"), "*..[sS][rR][tT]");  // a leading dot is not removed
}

// Under a Turkish locale the C library folds "I" to no ASCII letter: the patterns fold by hand.
TEST(DialogFilters, ExtensionsMatchUnderATurkishLocale) {
    testing_support::CompiledLocales locales({"tr_TR.UTF-8"});
    ASSERT_TRUE(locales.ok());
    ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr);
    const std::string pattern = extension_pattern("tavik");
    EXPECT_EQ(pattern, "*.[tT][aA][vV][iI][kK]");
    // Flag 0 makes fnmatch compare letter case exactly, so a match can come only from the bracket
    // pairs: [iI] lists both letters and needs no case folding from the locale.
    for (const char* name : {"HEARING.TAVIK", "hearing.tavik", "Hearing.Tavik"})
        EXPECT_EQ(::fnmatch(pattern.c_str(), name, 0), 0) << name;
}

// A path that cannot be opened gives an empty string, since no characters are inserted; the count
// of requests below would then fail, not this helper.
std::string read(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// The script is a JSON list that the host works through by position: a list of paths is a choice,
// null a cancel. The same save request is therefore cancelled by the second entry and answered by
// the third, and the fourth call finds no entry left.
TEST(ScriptedDialogs, AnswersComeInOrderAndRequestsAreRecorded) {
    testing_support::TempDir dir;
    const std::string script = dir.path() + "/dialogs.json";
    std::ofstream(script) << R"([["/a/one.wav", "/a/two.mp3"], null, ["/b/out.srt"]])";
    auto dialogs = platform::shell::make_scripted_dialogs(script);

    using Answer = std::optional<std::vector<std::string>>;
    const FileDialogRequest save{FileDialogRequest::Kind::Save, "", {{"SRT.srt", {"srt"}}}, "hearing"};
    EXPECT_EQ(dialogs->run({FileDialogRequest::Kind::OpenFiles, "Pick", {}, ""}),
              (Answer{{"/a/one.wav", "/a/two.mp3"}}));
    EXPECT_EQ(dialogs->run(save), Answer{});  // null: cancelled
    EXPECT_EQ(dialogs->run(save), (Answer{{"/b/out.srt"}}));
    FileDialogRequest in_folder = save;
    in_folder.start_folder = "/recordings";
    EXPECT_EQ(dialogs->run(in_folder), Answer{});  // past the end: cancelled

    // The host is still alive here, so each request must have reached the file by the time run()
    // returned. The call past the script's end is recorded too, hence four lines for three
    // answers.
    std::istringstream lines(read(script + ".requests"));
    std::vector<platform::json> asked;
    for (std::string line; std::getline(lines, line);) asked.push_back(*platform::parse_json(line));
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0]["kind"], "open-files");
    EXPECT_EQ(asked[0]["title"], "Pick");
    // Comparing the whole object also rules out extra members.
    EXPECT_EQ(asked[1], (platform::json{{"kind", "save"}, {"title", ""}, {"defaultName", "hearing"},
                                        {"filters", {{{"name", "SRT.srt"}, {"extensions", {"srt"}},
                                                      {"patterns", {"*.[sS][rR][tT]"}}}}}}));
    EXPECT_EQ(asked[3]["startFolder"], "/recordings");
    EXPECT_FALSE(asked[1].contains("startFolder")) << "recorded only when asked for";
}

TEST(ScriptedDialogs, AScriptThatIsNotAListCancels) {
    testing_support::TempDir dir;
    const std::string script = dir.path() + "/dialogs.json";
    std::ofstream(script) << "{not json";
    // Text that does not parse still yields a usable host: its first answer is an empty optional,
    // the same as for a null entry.
    EXPECT_FALSE(platform::shell::make_scripted_dialogs(script)->run({}));
}
}  // namespace
