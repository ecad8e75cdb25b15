/*
 * Checks how golden-run mode is recognised, from the command line or the environment, and how that
 * mode changes the answer of get_golden_launch_config. Both tests walk a table, set the
 * process-wide state for a row and then ask again, so they depend on the answer not being cached.
 * The second also reads the log to match its lines with the replies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/golden_mode.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using testing_support::ScopedEnv;

namespace {
// Takes its own copy of the strings because an argv array needs writable char pointers, which
// data() gives only for non-const strings.
void set_args(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::set_command_line(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

TEST(GoldenSwitch, CommandLineAndEnvironment) {
    struct Case { std::vector<std::string> argv; const char* mode; bool golden; const char* proves; };
    // A null `mode` unsets the variable, while \"\" sets it to nothing; both must give false. Rows
    // about the switch leave the variable unset and rows about the variable omit the switch, so
    // each true result has a single cause.
    const Case cases[] = {
        {{"tavik", "--golden-run"}, nullptr, true, "the exact switch"},
        {{"tavik", "/a/one.trm", "/a/two.trm", "--golden-run"}, nullptr, true, "also after file arguments"},
        {{"--golden-run"}, nullptr, true, "the program's own name counts as an entry"},
        {{"tavik", "--golden-run=1"}, nullptr, false, "no appended value"},
        {{"tavik", "--GOLDEN-RUN"}, nullptr, false, "no case folding"},
        {{"tavik", "golden-run"}, nullptr, false, "the dashes belong to it"},
        {{"tavik", " --golden-run"}, nullptr, false, "no trimming"},
        {{"tavik", "--golden-run\xff"}, nullptr, false, "an entry that is not text never matches, and nothing fails"},
        {{"tavik"}, "run", true, "the environment's word"},
        {{"tavik"}, "Run", false, "a capital initial"},
        {{"tavik"}, "RUN", false, "capitals"},
        {{"tavik"}, "run ", false, "a trailing blank"},
        {{"tavik"}, "1", false, "the digit 1"},
        {{"tavik"}, "", false, "set but empty"},
        {{"tavik"}, nullptr, false, "neither"},
    };
    for (const auto& c : cases) {
        set_args(c.argv);
        ScopedEnv mode("TAVIK_GOLDEN_MODE", c.mode);
        EXPECT_EQ(platform::is_golden_run(), c.golden) << c.proves;
    }
    // The command line has no switch, so the variable alone decides. The last row of the table
    // answered false for the same arguments, and the answer must now turn to true within the same
    // process.
    set_args({"tavik"});
    ScopedEnv mode("TAVIK_GOLDEN_MODE", "run");
    EXPECT_TRUE(platform::is_golden_run()) << "read afresh on every call";
}

TEST(GoldenLaunchConfig, RequestPathByMode) {
    testing_support::TempHome home;
    testing_support::TempDir dir;
    const std::string existing = dir.path() + "/request.json";
    const std::string blank_named = dir.path() + "/request.json ";
    testing_support::write_file(existing, "{}");
    // A second file whose name really ends in a blank. It tells an exact lookup from a trimmed
    // one: the request with the trailing blank must be answered with that blank still in it.
    testing_support::write_file(blank_named, "{}");
    const std::string missing = dir.path() + "/missing.json";
    const std::string log_file = dir.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Info, log_file));

    struct Case { const char* mode; std::string request; bool unset; json reply; const char* proves; };
    // In golden-run mode the request is echoed as it stands, even when blank or missing on disk.
    // Otherwise it must be non-blank and name something that exists, or the reply is null.
    const Case cases[] = {
        {"run", "", true, {{"requestPath", ""}}, "golden-run mode without a request: the interface polls its files"},
        {"run", " \t ", false, {{"requestPath", " \t "}}, "golden-run mode with a blank request: the same"},
        {nullptr, "", true, nullptr, "an ordinary start without a request: null"},
        {nullptr, " \t ", false, nullptr, "an ordinary start with a blank request: null"},
        {"run", missing, false, {{"requestPath", missing}}, "golden-run mode does not check that it exists"},
        {"run", " " + missing, false, {{"requestPath", " " + missing}}, "answered untrimmed"},
        {nullptr, existing, false, {{"requestPath", existing}}, "outside golden-run mode an existing file is named"},
        {nullptr, missing, false, nullptr, "outside golden-run mode a missing file is not"},
        {nullptr, existing + " ", false, {{"requestPath", existing + " "}}, "the name with its blank exists"},
        {nullptr, " " + existing, false, nullptr, "no file has the name with a leading blank"},
        {nullptr, dir.path(), false, {{"requestPath", dir.path()}}, "the metadata of a folder can be read too"},
    };
    testing_support::Harness h;
    for (const auto& c : cases) {
        ScopedEnv mode("TAVIK_GOLDEN_MODE", c.mode);
        // `unset` separates a variable that is absent from one that is set, a difference the
        // request string alone cannot express.
        ScopedEnv request("TAVIK_GOLDEN_REQUEST", c.unset ? nullptr : c.request.c_str());
        auto r = h.invoke("get_golden_launch_config");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.reply) << c.proves;
    }
    const std::string log = testing_support::read_file(log_file);
    // The blank after the equals sign is the leading blank of the request itself, so this line
    // shows that the path is logged untrimmed too.
    EXPECT_NE(log.find("[golden] launch config request_path= " + missing + "\n"), std::string::npos) << log;
    std::size_t lines = 0, named = 0;
    // Each search starts one character past the last hit, so the same line is not counted twice.
    for (auto at = log.find("[golden] launch config"); at != std::string::npos; at = log.find("[golden] launch config", at + 1))
        ++lines;
    // Seven of the eleven rows expect an object and four expect null, so seven lines are required.
    // An empty request in golden-run mode counts as named, because its reply is still an object.
    for (const auto& c : cases) named += c.reply.is_null() ? 0 : 1;
    EXPECT_EQ(lines, named) << "one line per named request, none for a null reply:\n" << log;
}
