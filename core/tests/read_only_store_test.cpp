// A data folder that cannot be written (a read-only mount, which even root cannot write): the store
// opens read-only, the list and the editor's row read as before, the pages learn that changes
// cannot be saved, and a write fails and changes nothing. Through `tavik-invoke` in a mount
// namespace of its own, so that the folder is read-only for it alone.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sstream>
#include <vector>

#include "platform/json.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/test_env.hpp"

using platform::json;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;

namespace {
void read_only_store_reads_and_refuses_writes(bool listed_before) {
    TempHome home;
    TempDir dir;
    store_fixtures::insert_transcript("t", "2026-01-01T00:00:00+00:00", "hearing.mp3");
    const std::string data = home.path() + "/.local/share/Kestrin";
    if (!command_output("unshare -m true")) GTEST_SKIP() << "no mount namespace can be made here";
    const std::string tool = testing_support::build_path("core/tavik-invoke");
    // Shown once while the folder could be written, the list has its side table; never shown (or
    // shown by an older version), it has none, and none can be made now.
    if (listed_before) {
        ASSERT_TRUE(command_output(fmt::format("'{}' get_all_zevuzoreduz_summary_light", tool)));
    }

    const std::vector<std::pair<std::string, std::string>> calls = {
        {"get_all_zevuzoreduz_summary_light", "{}"},
        {"get_transcript_for_editor", R"({"id":"t"})"},
        {"get_store_write_refusal", "{}"},
        {"update_transcript_status", R"({"id":"t","status":"COMPLETED"})"},
    };
    std::string script = fmt::format("mount --bind -o ro '{0}' '{0}' || exit 9\n", data);
    for (const auto& [name, args] : calls) script += fmt::format("'{}' {} '{}'\n", tool, name, args);
    script += "exit 0\n";  // the write's refusal is a line of the output, not the script's failure
    testing_support::write_file(dir.path() + "/calls.sh", script);
    auto out = command_output("unshare -m sh '" + dir.path() + "/calls.sh' 2>/dev/null");
    ASSERT_TRUE(out);
    std::vector<std::string> lines;
    std::istringstream text(*out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), calls.size()) << *out;

    for (size_t i = 0; i < 3; ++i) ASSERT_FALSE(lines[i].starts_with("error: ")) << calls[i].first << ": " << lines[i];
    const json list = json::parse(lines[0]);
    ASSERT_EQ(list.size(), 1u) << lines[0];
    EXPECT_EQ(list[0]["id"], "t");
    EXPECT_EQ(json::parse(lines[1])["filename"], "hearing.mp3") << lines[1];
    EXPECT_EQ(json::parse(lines[2]),
              fmt::format("The data folder {} cannot be written: transcripts open read-only and changes cannot be saved.", data));
    EXPECT_EQ(lines[3], "error: attempt to write a readonly database");
    EXPECT_EQ(store_fixtures::stored("t", "status"), "DONE") << "nothing was written";

    // Outside the namespace the same folder can be written, and nothing is refused.
    EXPECT_EQ(command_output(fmt::format("'{}' get_store_write_refusal", tool)), "null\n");
}
}  // namespace

TEST(ReadOnlyStore, ListAndEditorReadAndThePagesLearnThatChangesCannotBeSaved) {
    for (bool listed_before : {true, false}) {
        SCOPED_TRACE(listed_before ? "the list was shown before" : "the list was never shown");
        read_only_store_reads_and_refuses_writes(listed_before);
    }
}
