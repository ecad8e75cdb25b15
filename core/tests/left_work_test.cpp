// What work cut short by a killed process leaves behind, cleared at the next start; what a running
// process is writing is left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>

#include "audio/tests/audio_checks.hpp"
#include "core/left_work.hpp"
#include "platform/process.hpp"
#include "platform/work_notes.hpp"
#include "store/audio_intake.hpp"
#include "store/paths.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/test_env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using audio_testing::core_files_in;
using store_fixtures::stored;

// A split run by another process that is killed halfway leaves its temporary folder with partial
// channel files; the next start removes both.
TEST(LeftWork, AKilledSplitLeavesNothingAfterTheNextStart) {
    testing_support::TempHome home;
    ASSERT_TRUE(store::resolve_db_path());  // the data folder of an application that has run before
    testing_support::PrivateTmpdir tmp;
    testing_support::FakePrograms fake;
    fake.add("ffprobe", R"(echo '{"streams":[{"index":0,"codec_type":"audio","channels":2}],"format":{"duration":"5.0"}}')");
    // Each channel process creates its outputs and then works for ever, as a long recording would.
    const std::string started = tmp.path() + "/tavik_test_started";
    fake.add("ffmpeg", "for a; do case \"$a\" in */partial_*.mp3) : > \"$a\";; esac; done; echo $$ > " + started +
                           ".$$; mv " + started + ".$$ " + started + "; exec sleep 60");
    const std::string pid_file = tmp.path() + "/tavik_test_pid";
    const std::string invoke = testing_support::build_path("core/tavik-invoke");
    auto run = std::async(std::launch::async, [&] {
        return platform::Command("/bin/sh")
            .args({"-c", "'" + invoke + "' split_audio_channels '{\"filePath\":\"/in/x.wav\"}' & echo $! > '" + pid_file +
                             ".new'; mv '" + pid_file + ".new' '" + pid_file + "'; wait"})
            .output();
    });
    const int pid = testing_support::read_pid_file(pid_file, 30s);
    ASSERT_TRUE(pid);
    ASSERT_TRUE(testing_support::read_pid_file(started, 30s));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(run.get());  // the shell has reaped the killed process
    const auto left = core_files_in(tmp.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("tavik_channels_")) << left[0];
    EXPECT_FALSE(audio_testing::folder_listing(tmp.path() + "/" + left[0], "partial_ch").empty());

    core::start_work_notes();
    core::clear_left_work();
    EXPECT_EQ(core_files_in(tmp.path()), std::vector<std::string>{});
}

// A row whose import an ended process never finished is shown failed with the reason; the import
// of a process that still runs, and a row whose recording was recorded, are left as they are.
TEST(LeftWork, AnUnfinishedImportIsMarkedFailed) {
    testing_support::TempHome home;
    core::start_work_notes();
    for (const char* id : {"t-cut", "t-running", "t-recorded"}) store_fixtures::insert_transcript(id);
    store_fixtures::set_raw("t-recorded", "file_url", "'/rec/x.wav'");
    // Notes of a process that has ended (no process has that id), written as the notes are.
    const std::string notes = *store::work_notes_dir();
    fs::create_directories(notes);
    for (const char* id : {"t-cut", "t-recorded"})
        testing_support::write_file(notes + "/999999999-1-" + id + ".note", std::string(store::kUnfinishedImportNote) + "\n" + id);
    const platform::WorkNote running(store::kUnfinishedImportNote, "t-running");

    core::clear_left_work();
    EXPECT_EQ(stored("t-cut", "status"), "ERROR");
    EXPECT_EQ(stored("t-cut", "error_message"), store::kUnfinishedImportText);
    EXPECT_EQ(stored("t-running", "status"), "DONE");
    EXPECT_EQ(stored("t-recorded", "status"), "DONE");
    EXPECT_EQ(audio_testing::folder_listing(notes).size(), 1u) << "only the running import's note is left";
}
