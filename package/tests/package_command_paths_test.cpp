// The package commands take the file commands' path rules: an absolute path without NUL, and only
// a regular file is opened, so a pipe named like a package never holds a command (two of them run
// on the window's thread).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

using platform::json;
using testing_support::TempDir;
using testing_support::TempHome;

namespace {
// Runs `call`, which must refuse the pipe without waiting on it. The commands may open it without
// waiting and refuse it; a command that opens it to read would wait there for a writer. Once the
// call has run longer than any refusal needs, the pipe is opened for writing while the call lasts:
// a waiting reader is let go (it reads the end at once), and counted, so a command that waits fails
// the test rather than holding it.
template <class Call>
auto refusing_without_waiting(const std::string& pipe, bool& waited, Call call) {
    std::mutex m;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> released{false};
    std::thread guard([&] {
        std::unique_lock lock(m);
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
        while (!done) {
            lock.unlock();
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO while nobody reads
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; });
        }
    });
    auto result = call();
    {
        std::lock_guard lock(m);
        done = true;
    }
    changed.notify_all();
    guard.join();
    waited = released;
    return result;
}
}  // namespace

TEST(PackageCommandPaths, PipesAndRelativePathsAreRefused) {
    TempHome home;
    TempDir dir;
    testing_support::Harness h;
    const std::string d = dir.path();
    const std::string pipe = d + "/hearing.tavik";  // where the package of hearing.wav would be
    const std::string received = d + "/received.tavik";  // a package bound to no transcript
    for (const auto& p : {pipe, received}) ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    store_fixtures::insert_transcript("t", "2026-01-01T00:00:00+00:00", "hearing.wav");
    store_fixtures::set_raw("t", "source_file_path", store_fixtures::sql_text(d + "/hearing.wav"));
    store_fixtures::set_raw("t", "tavik_document_path", store_fixtures::sql_text(pipe));
    const std::string nul(1, '\0');

    struct Case { const char* command; json args; std::string reply; std::string watched = {}; };
    const Case cases[] = {
        {"open_transcript_from_tavik_package", {{"tavikPath", received}}, "error: Failed to open file: not a regular file", received},
        {"sync_tavik_document", {{"transcriptId", "t"}}, "error: Failed to open file: not a regular file"},
        {"ensure_tavik_package_playback", {{"transcriptId", "t"}}, "error: Failed to open file: not a regular file"},
        {"probe_adjacent_tavik_data", {{"paths", {d + "/hearing.wav"}}}, "null"},
        {"read_tavik_data_file", {{"audioPath", d + "/hearing.wav"}},
         "error: Failed to read fallback tavik data file: not a regular file"},
        // the process's working folder means nothing to the user, and the path would be stored
        {"open_transcript_from_tavik_package", {{"tavikPath", "hearing.tavik"}},
         "error: invalid args `tavikPath` for command `open_transcript_from_tavik_package`: tavikPath must be an absolute path"},
        {"read_tavik_data_file", {{"audioPath", "hearing.wav"}},
         "error: invalid args `audioPath` for command `read_tavik_data_file`: audioPath must be an absolute path"},
        {"write_tavik_data_file", {{"audioPath", "./hearing.wav"}, {"jsonContent", "{}"}},
         "error: invalid args `audioPath` for command `write_tavik_data_file`: audioPath must be an absolute path"},
        {"get_tavik_data_path_for_audio", {{"audioPath", "bare.mp3"}},
         "error: invalid args `audioPath` for command `get_tavik_data_path_for_audio`: audioPath must be an absolute path"},
        {"probe_adjacent_tavik_data", {{"paths", {d + "/hearing.wav", "hearing.wav"}}},
         "error: invalid args `paths` for command `probe_adjacent_tavik_data`: paths must be an absolute path"},
        // a NUL would cut the path short
        {"open_transcript_from_tavik_package", {{"tavikPath", pipe + nul + ".bak"}},
         "error: invalid args `tavikPath` for command `open_transcript_from_tavik_package`: tavikPath must not contain a NUL character"},
    };
    for (const auto& c : cases) {
        bool waited = false;
        auto reply = refusing_without_waiting(c.watched.empty() ? pipe : c.watched, waited, [&] { return h.invoke(c.command, c.args); });
        EXPECT_EQ(reply ? reply->dump() : "error: " + reply.error(), c.reply) << c.command << " " << c.args.dump();
        EXPECT_FALSE(waited) << c.command << " waited on the pipe";
    }
    EXPECT_EQ(store_fixtures::stored("t", "tavik_document_path"), pipe);
    EXPECT_EQ(::access((d + "/hearing.tavik.json").c_str(), F_OK), -1) << "nothing written beside the audio";
}
