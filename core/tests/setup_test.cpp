/*
 * Runs core::setup_app on a harness app and checks what a start does: its window calls, the events
 * it emits, the modes of the data folder and database, the log lines passed on as events, and the
 * desktop files written. Tests that call it first set up a temporary HOME and the environment
 * switches, then build the harness, so that the harness is destroyed before they are put back. The
 * last test leaves HOME alone and checks the harness's own handling of it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "core/setup.hpp"
#include "platform/env.hpp"
#include "store/db.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/scoped_env.hpp"

using platform::json;
using testing_support::Harness;

namespace {
// Records each window operation with the number of events the core had emitted before it.
class FakeWindows final : public platform::WindowHost {
public:
    // Keeps a reference to the harness to read its event count, so it must be destroyed before the
    // harness; the test declares it second for that reason.
    FakeWindows(Harness& h, bool has_main) : h_(h), has_main_(has_main) {}
    std::vector<std::string> calls;

    // Only the label "main" can exist, and only when the case says so; this answer is what the
    // case without a window turns on.
    bool has_window(std::string_view label) override { return has_main_ && label == "main"; }
    void show(std::string_view l) override { record("show", l); }
    void focus(std::string_view l) override { record("focus", l); }
    void maximize(std::string_view l) override { record("maximize", l); }
    void unminimize(std::string_view l) override { record("unminimize", l); }
    // Succeeds without being recorded, so the lists of calls speak only of the four operations
    // above.
    Status open_or_focus(std::string_view, std::string_view, std::string_view) override { return {}; }

private:
    // Builds one line per call, such as "show main after 0". The number is the event count at that
    // moment, so 0 on the last window call proves that the golden signal came after all of them.
    void record(const char* op, std::string_view label) {
        calls.push_back(std::string(op) + " " + std::string(label) + " after " + std::to_string(h_.events().size()));
    }
    Harness& h_;
    bool has_main_;
};

// Takes the strings by value because argv needs writable char pointers. The array has no closing
// null pointer, so only the count marks its end.
void set_args(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    platform::set_command_line(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

TEST(SetupHook, MainWindowAndGoldenSignal) {
    testing_support::TempHome home;
    testing_support::ScopedEnv no_debug("TAVIK_DEBUG", std::nullopt);
    testing_support::ScopedEnv no_update_check("TAVIK_SKIP_UPDATE_CHECK", "1");  // the hook's last step asks no one
    using Calls = std::vector<std::string>;
    // Both calls and golden_events are compared whole, so an empty list asserts that nothing
    // happened, not that the case leaves it unchecked.
    struct Case {
        std::vector<std::string> argv;
        const char* mode;     // TAVIK_GOLDEN_MODE
        const char* request;  // TAVIK_GOLDEN_REQUEST
        bool has_main;
        Calls calls;
        std::vector<json> golden_events;
        const char* why;
    };
    // "runs" is a near miss of "run": the mode must match in full. That case also sets a request,
    // which alone does not make a golden run.
    const Case cases[] = {
        {{"tavik", "--golden-run"}, nullptr, "/srv/golden/request.json", true,
         {"unminimize main after 0", "show main after 0", "focus main after 0"},
         {{{"requestPath", "/srv/golden/request.json"}}},
         "a golden run restores, shows and focuses the window, then names the request"},
        {{"tavik"}, "run", nullptr, true,
         {"unminimize main after 0", "show main after 0", "focus main after 0"},
         {{{"requestPath", ""}}},
         "the environment switch alone is a golden run; no request gives the empty text"},
        {{"tavik"}, "runs", "/r.json", true,
         {"maximize main after 0", "show main after 0", "focus main after 0"}, {},
         "an ordinary start maximises the window and signals nothing"},
        {{"tavik", "--golden-run"}, nullptr, "/r.json", false, {}, {},
         "without the window there is neither a window change nor a golden signal"},
    };
    // A new harness for each case starts the event count at zero again, which the "after 0" texts
    // rely on.
    for (const auto& c : cases) {
        Harness h;
        FakeWindows windows(h, c.has_main);
        // The host has to be in place before setup_app, since the window calls are made during
        // that call.
        h.app().set_window_host(&windows);
        set_args(c.argv);
        testing_support::ScopedEnv mode("TAVIK_GOLDEN_MODE", c.mode);
        testing_support::ScopedEnv request("TAVIK_GOLDEN_REQUEST", c.request);

        ASSERT_TRUE(core::setup_app(h.app())) << c.why;

        EXPECT_EQ(windows.calls, c.calls) << c.why;
        // Setup may emit other events too, so only the golden ones are picked out before
        // comparing.
        std::vector<json> golden;
        for (const auto& [name, payload] : h.events())
            if (name == "golden-run-requested") golden.push_back(payload);
        EXPECT_EQ(golden, c.golden_events) << c.why;
        // The windows object is destroyed before the harness at the end of the round, so the app
        // must let go of its pointer here.
        h.app().set_window_host(nullptr);
    }
    // The command line belongs to the whole process. The last case left --golden-run in it, which
    // would turn the starts in later tests into golden runs.
    set_args({"tavik"});
}

// The data folder holds clients' recordings and texts: a start makes it and the database private,
// also when an earlier version left them readable to everyone.
TEST(SetupHook, DataFolderAndDatabaseArePrivateAfterAStart) {
    struct Case { bool made_open_before; const char* why; };
    const Case cases[] = {
        {false, "a fresh home: the folder and the database are created private"},
        {true, "a folder 0755 and a database, log and index 0644 from an earlier run are tightened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testing_support::TempHome home;
        testing_support::ScopedEnv no_debug("TAVIK_DEBUG", std::nullopt);
        testing_support::ScopedEnv no_update_check("TAVIK_SKIP_UPDATE_CHECK", "1");
        const std::string data = home.path() + "/.local/share/Kestrin";
        if (c.made_open_before) {
            // The modes are set again with chmod because the umask can take bits away from what
            // mkdir and open ask for; the files might otherwise begin private and the case would
            // prove nothing.
            std::filesystem::create_directories(data);
            ::chmod(data.c_str(), 0755);
            // The empty suffix is the database itself. All three files are left empty, and SQLite
            // accepts an empty file as a new database.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const std::string file = data + "/tavik.db" + suffix;
                ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0644));
                ::chmod(file.c_str(), 0644);
            }
        }
        Harness h;
        ASSERT_TRUE(core::setup_app(h.app()));
        // A connection that has written holds the write-ahead log and its index open.
        auto db = store::open_db();
        ASSERT_TRUE(db) << db.error();
        // The connection stays open until the round ends: SQLite normally removes the log and its
        // index when the last connection closes, and there would be no modes to read.
        ASSERT_TRUE(db->exec_batch("CREATE TABLE IF NOT EXISTS probe (x); INSERT INTO probe VALUES (1);"));
        // Keeps only the permission bits, without the file type. A missing file gives -1, which
        // equals none of the expected modes, so it fails the check too.
        auto mode_of = [](const std::string& path) {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode_of(data), 0700);
        EXPECT_EQ(mode_of(data + "/tavik.db"), 0600);
        EXPECT_EQ(mode_of(data + "/tavik.db-wal"), 0600);
        EXPECT_EQ(mode_of(data + "/tavik.db-shm"), 0600);
    }
}

TEST(SetupHook, DebugLogLinesReachThePages) {
    testing_support::TempHome home;
    testing_support::ScopedEnv debug("TAVIK_DEBUG", "1");
    testing_support::ScopedEnv no_update_check("TAVIK_SKIP_UPDATE_CHECK", "1");
    Harness h;
    ASSERT_TRUE(core::setup_app(h.app()));
    // Sent as levels 4, 3, 5, neither rising nor falling, so the comparison below also proves that
    // the order of logging is kept.
    platform::log::warn("seen warn");
    platform::log::info("seen info");
    platform::log::error("seen error");
    platform::log::set_listener(nullptr);  // the harness's app goes with this test
    platform::log::info("not seen");

    // the pages' levels: 3 Info, 4 Warn, 5 Error; each line once, in order, whatever the setup logged before
    std::vector<json> lines;
    for (const auto& [name, payload] : h.events())
        if (name == "log://log" && payload["message"].get<std::string>().starts_with("seen ")) lines.push_back(payload);
    const std::vector<json> expected = {{{"level", 4}, {"message", "seen warn"}},
                                        {{"level", 3}, {"message", "seen info"}},
                                        {{"level", 5}, {"message", "seen error"}}};
    EXPECT_EQ(lines, expected);
    bool unseen = false;
    // Looks through every event's whole payload, because the "seen " prefix filter above would
    // pass over this line even if it had arrived.
    for (const auto& [name, payload] : h.events()) unseen |= payload.dump().find("not seen") != std::string::npos;
    EXPECT_FALSE(unseen);
}

// The start's file-association task writes under HOME: it ends before the harness goes, so it never
// finds HOME pointing at the user's own folder again and registers the test program there.
TEST(SetupHook, FileAssociationTaskEndsBeforeTheHarnessGoes) {
    testing_support::TempHome home;
    testing_support::ScopedEnv no_debug("TAVIK_DEBUG", std::nullopt);
    testing_support::ScopedEnv no_update_check("TAVIK_SKIP_UPDATE_CHECK", "1");
    {
        // The inner scope ends the harness while the temporary HOME still exists, so the files can
        // be looked for afterwards. There is no wait before the check: the harness's destruction
        // must itself have finished the task.
        Harness h;
        ASSERT_TRUE(core::setup_app(h.app()));
    }
    for (const char* type : {"tavik", "trm"})
        EXPECT_TRUE(std::filesystem::exists(home.path() + "/.local/share/applications/kestrin-" + type + ".desktop"))
            << type;
}

// A test that made no HOME of its own still runs in a private one, gone with the harness, and
// blocking work it started finishes inside it.
TEST(SetupHook, HarnessWithoutTempHomeMakesItsOwn) {
    // Kept as an optional so that the comparison at the end tells an unset HOME from an empty one.
    const std::optional<std::string> before = platform::env_var("HOME");
    std::string inside;
    // Starts false and is set only if the work finds its folder and writes its file, so work that
    // never ran or ran too late fails the check. The task shares ownership of the flag and copies
    // the path, so neither depends on this scope.
    auto wrote_inside = std::make_shared<std::atomic<bool>>(false);
    {
        Harness h;
        inside = platform::env_var("HOME").value_or("");
        EXPECT_NE(inside, before.value_or("")) << "the harness runs in a HOME of its own";
        h.app().runtime().spawn_blocking([inside, wrote_inside] {
            // The pause keeps the work running when the scope closes, so a harness that did not
            // wait for it would be caught.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            *wrote_inside = std::filesystem::exists(inside) && bool(std::ofstream(inside + "/late-work") << "done");
        });
    }
    EXPECT_TRUE(*wrote_inside) << "the blocking work ended while its HOME was still there";
    EXPECT_EQ(platform::env_var("HOME"), before);
    EXPECT_FALSE(std::filesystem::exists(inside)) << "its HOME goes with it";
}
