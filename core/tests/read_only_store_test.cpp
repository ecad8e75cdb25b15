// A data folder that cannot be written (a read-only mount, which even root cannot write): the store
// opens read-only, the list and the editor's row read as before, the pages learn that changes
// cannot be saved, and a write fails and changes nothing. Through `tavik-invoke` in a mount
// namespace of its own, so that the folder is read-only for it alone.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sstream>
#include <vector>

#include "platform/json.hpp"
#include "store/paths.hpp"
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

// A store left with its latest changes in the write-ahead log and no shared-memory file (copied
// from a machine that stopped, say): the read-only folder cannot give the log its index, the rows
// read as they were before those changes, and the refusal says so.
TEST(ReadOnlyStore, ChangesInALogThatCannotBeReadAreNamed) {
    TempHome home;
    TempDir dir;
    store_fixtures::insert_transcript("t", "2026-01-01T00:00:00+00:00", "hearing.mp3");
    if (!command_output("unshare -m true")) GTEST_SKIP() << "no mount namespace can be made here";
    const std::string data = home.path() + "/.local/share/Kestrin";
    const std::string db = *store::resolve_db_path();
    // A writer that stops before its checkpoint leaves the change in the log.
    ASSERT_TRUE(command_output(fmt::format(
        "python3 -c \"import os, sqlite3; c = sqlite3.connect('{0}'); c.execute('PRAGMA wal_autocheckpoint=0'); "
        "c.execute(\\\"UPDATE simple_zevuzoreduz SET status = 'COMPLETED' WHERE id = 't'\\\"); c.commit(); os._exit(0)\" && rm -f '{0}-shm'",
        db)));
    const std::string tool = testing_support::build_path("core/tavik-invoke");
    testing_support::write_file(dir.path() + "/calls.sh",
                                fmt::format("mount --bind -o ro '{0}' '{0}' || exit 9\n'{1}' get_store_write_refusal '{{}}'\n"
                                            "'{1}' get_transcript_for_editor '{{\"id\":\"t\"}}'\n",
                                            data, tool));
    auto out = command_output("unshare -m sh '" + dir.path() + "/calls.sh' 2>/dev/null");
    ASSERT_TRUE(out);
    std::istringstream text(*out);
    std::string refusal, row;
    std::getline(text, refusal);
    std::getline(text, row);
    EXPECT_EQ(json::parse(refusal),
              fmt::format("The data folder {} cannot be written: transcripts open read-only and changes cannot be saved. Its "
                          "latest changes are in a log that cannot be read from there: transcripts show as they were before them.",
                          data));
    EXPECT_EQ(json::parse(row)["status"], "DONE") << row;
}

TEST(ReadOnlyStore, ListAndEditorReadAndThePagesLearnThatChangesCannotBeSaved) {
    for (bool listed_before : {true, false}) {
        SCOPED_TRACE(listed_before ? "the list was shown before" : "the list was never shown");
        read_only_store_reads_and_refuses_writes(listed_before);
    }
}

// A data folder whose file system is full (a small tmpfs of its own, filled): the list and the
// editor's row read, and a setting's save says the disk is full instead of "disk I/O error".
TEST(FullDiskStore, ReadsWorkAndWritesSayTheDiskIsFull) {
    TempHome home;
    TempDir dir;
    store_fixtures::insert_transcript("t", "2026-01-01T00:00:00+00:00", "hearing.mp3");
    if (!command_output("unshare -m true")) GTEST_SKIP() << "no mount namespace can be made here";
    const std::string data = home.path() + "/.local/share/Kestrin";
    const std::string tool = testing_support::build_path("core/tavik-invoke");
    const std::string script = fmt::format(
        "cp -a '{0}' '{1}/copy' && mount -t tmpfs -o size=4M tmpfs '{0}' && cp -a '{1}/copy/.' '{0}/' || exit 9\n"
        "dd if=/dev/zero of='{0}/fill' bs=4k 2>/dev/null; [ \"$(df --output=avail '{0}' | tail -1)\" -eq 0 ] || exit 8\n"
        "'{2}' get_all_zevuzoreduz_summary_light '{{}}'\n'{2}' get_transcript_for_editor '{{\"id\":\"t\"}}'\n"
        "'{2}' save_setting '{{\"key\":\"k\",\"value\":\"v\"}}'\nexit 0\n",
        data, dir.path(), tool);
    testing_support::write_file(dir.path() + "/calls.sh", script);
    auto out = command_output("unshare -m sh '" + dir.path() + "/calls.sh' 2>/dev/null");
    ASSERT_TRUE(out);
    std::vector<std::string> lines;
    std::istringstream text(*out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << *out;
    ASSERT_FALSE(lines[0].starts_with("error: ")) << lines[0];
    EXPECT_EQ(json::parse(lines[0]).size(), 1u) << lines[0];
    ASSERT_FALSE(lines[1].starts_with("error: ")) << lines[1];
    EXPECT_EQ(json::parse(lines[1])["filename"], "hearing.mp3");
    EXPECT_EQ(lines[2], "error: The disk is full: the setting was not saved");
}
