/*
 * Sends append_usage_trace_log through the harness and reads back the files it leaves under a
 * temporary HOME. An entry goes to the global log, and with a non-empty transcript id the same
 * entry also goes to that transcript's own folder. The tests cover which ids count as none, a
 * transcript copy that fails, and a missing HOME.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/harness.hpp"
#include "tests/support/scoped_env.hpp"

using platform::json;
namespace fs = std::filesystem;

namespace {
// A file that cannot be opened reads as empty text rather than raising an error.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST(UsageTrace, EntriesAndWhereTheyGo) {
    testing_support::TempHome home;
    testing_support::Harness h;
    const std::string data = home.path() + "/.local/share/Kestrin";
    struct Case { json args; const char* transcript_file; };
    const Case cases[] = {
        {{{"line", "asr started"}}, nullptr},                                     // no id: global only
        {{{"line", "asr started"}, {"transcriptId", nullptr}}, nullptr},          // null is the same
        {{{"line", "asr started"}, {"transcriptId", ""}}, nullptr},               // so is the empty id
        {{{"line", "two\nlines"}, {"transcriptId", "new-one"}}, "new-one"},       // unknown id gets its folder
    };
    size_t global_lines = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(*h.invoke("append_usage_trace_log", c.args), json(nullptr));
        const std::string line = c.args["line"].get<std::string>();
        // An entry takes one line end of its own plus those inside its text, so the four cases
        // give 1 + 1 + 1 + 2 = 5.
        global_lines += 1 + std::count(line.begin(), line.end(), '\n');
    }
    const std::string global = read_all(data + "/logs/usage-trace.log");
    EXPECT_EQ(static_cast<size_t>(std::count(global.begin(), global.end(), '\n')), global_lines);
    EXPECT_TRUE(std::regex_search(global, std::regex(R"(^\[\S+\+00:00\] asr started\n)")));
    const std::string own = read_all(data + "/new-one/usage-trace.log");
    // An empty copy would pass this check as well; the next one rules that out.
    EXPECT_TRUE(global.ends_with(own));  // byte-identical entry in both files
    EXPECT_TRUE(own.ends_with("] two\nlines\n"));
    EXPECT_TRUE(fs::is_directory(data + "/new-one/steps"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 2);  // logs and new-one
}

TEST(UsageTrace, TranscriptCopyFailureIsIgnored) {
    testing_support::TempHome home;
    testing_support::Harness h;
    const std::string data = home.path() + "/.local/share/Kestrin";
    fs::create_directories(data + "/t/usage-trace.log");  // a folder in the file's way
    EXPECT_EQ(*h.invoke("append_usage_trace_log", {{"line", "x"}, {"transcriptId", "t"}}), json(nullptr));
    EXPECT_TRUE(read_all(data + "/logs/usage-trace.log").ends_with("] x\n"));
}

TEST(UsageTrace, WithoutHomeNothingIsWritten) {
    testing_support::TempHome home;
    testing_support::Harness h;
    auto r = [&] {
        // HOME is missing only while this one command runs and is back before the results are
        // checked.
        testing_support::ScopedEnv no_home("HOME", std::nullopt);
        return h.invoke("append_usage_trace_log", {{"line", "x"}, {"transcriptId", "t"}});
    }();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No HOME env");
    EXPECT_FALSE(fs::exists(home.path() + "/.local"));
}
