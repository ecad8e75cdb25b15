/*
 * Checks where the store places its database and transcript folders, and which error text comes
 * back when that place cannot be made. The answer depends on process-wide state, the HOME variable
 * and the current directory, so the tests change these through scoped helpers and cannot share a
 * process with parallel tests that read them. Helpers are destroyed in reverse order of
 * declaration, so a directory change is undone before the temporary directory it points into goes
 * away. One of two checkout tests is compiled, depending on TAVIK_DEV_BUILD.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <unistd.h>

#include "store/db.hpp"
#include "store/paths.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/test_env.hpp"
#include "tests/support/scoped_env.hpp"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TempHome;

namespace {
// Parents come first because an ofstream does not create directories. The temporary stream closes
// at the end of its statement, so the file is complete when this returns.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "{}";
}

// Runs the body with HOME unset, restoring it afterwards.
struct NoHome : testing_support::ScopedEnv {
    NoHome() : ScopedEnv("HOME", std::nullopt) {}
};

// The member initialiser reads the old directory before the constructor body changes it; the
// destructor depends on that order. Declare it after the TempDir it enters.
struct InDir {
    fs::path saved = fs::current_path();
    explicit InDir(const fs::path& p) { fs::current_path(p); }
    ~InDir() { fs::current_path(saved); }
};
}  // namespace

TEST(Paths, FreshHomeGetsWalDatabaseInDataDir) {
    TempHome home;
    auto db = store::open_db();
    ASSERT_TRUE(db) << db.error();
    EXPECT_TRUE(fs::exists(home.path() + "/.local/share/Kestrin/tavik.db"));
    auto st = *db->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(st.step_row());
    EXPECT_EQ(st.text(0).value(), "wal");
    // A second open of a database already in WAL mode keeps it so.
    auto again = store::open_db();
    ASSERT_TRUE(again);
    auto st2 = *again->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(st2.step_row());
    EXPECT_EQ(st2.text(0).value(), "wal");
}

TEST(Paths, EveryStoreCallOpensTheDatabaseButItsPathIsNewsOnce) {
    TempHome home;
    const std::string log_file = home.path() + "/log.txt";
    ASSERT_TRUE(platform::log::install(platform::log::Level::Debug, log_file));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store::open_db());
    const std::string text = testing_support::read_file(log_file);
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    };
    // once per process at info (the pages' debug console hears info), every other open at debug
    const int info = count("[INFO] Opening database at: \"" + home.path());
    // Zero is allowed because an earlier test in the same process may have used up the single info
    // line. Run alone, this test sees 1 info and 2 debug lines; after such a test, 0 and 3. The
    // needle contains this test's home path, so opens under other homes are not counted.
    EXPECT_LE(info, 1);
    EXPECT_EQ(count("[DEBUG] Opening database at: \"" + home.path()), 3 - info);
}

// The starting points are passed in, so neither HOME nor the current directory is set up here. The
// nullopt cases also need every directory above the temporary one to lack the pair of files, since
// the search climbs.
TEST(Paths, CheckoutRootSearch) {
    TempDir t;
    const fs::path root = t.path();
    touch(root / "full/package.json");
    touch(root / "full/pnpm-workspace.yaml");
    touch(root / "full/half/package.json");          // only one of the two files
    fs::create_directories(root / "full/half/deep");
    // Serves as an executable's path: a start may name a file, and climbing from it passes
    // full/bin and reaches full.
    touch(root / "full/bin/tavik");
    fs::create_directories(root / "none");
    fs::create_directories(root / "linked");
    fs::create_symlink(root / "full/package.json", root / "linked/package.json");
    fs::create_directories(root / "linked/pnpm-workspace.yaml");  // kind of entry is not looked at
    fs::create_directories(root / "dangling");
    fs::create_symlink(root / "missing", root / "dangling/package.json");
    touch(root / "dangling/pnpm-workspace.yaml");

    struct Case { std::vector<std::string> starts; std::optional<std::string> root; };
    const Case cases[] = {
        {{(root / "full").string()}, (root / "full").string()},                      // the start itself qualifies
        {{(root / "full/half/deep").string()}, (root / "full").string()},            // half qualifies not; go up
        {{(root / "none").string(), (root / "full/bin/tavik").string()},             // the executable's checkout
         (root / "full/bin").parent_path().string()},
        {{(root / "linked").string()}, (root / "linked").string()},                  // links followed, dirs count
        {{(root / "dangling").string()}, std::nullopt},                              // a dangling link is no entry
        {{(root / "none").string()}, std::nullopt},
    };
    // The first start is printed so that a mismatch can be traced to its row.
    for (const auto& c : cases) EXPECT_EQ(store::find_dev_checkout_root(c.starts), c.root) << c.starts[0];
}

#ifndef TAVIK_DEV_BUILD
TEST(Paths, ProductBuildIgnoresCheckoutAroundCurrentDirectory) {
    TempHome home;
    TempDir t;
    touch(fs::path(t.path()) / "package.json");
    touch(fs::path(t.path()) / "pnpm-workspace.yaml");
    InDir in(t.path());
    EXPECT_EQ(store::resolve_db_path().value(), home.path() + "/.local/share/Kestrin/tavik.db");
    // Resolving a path also creates the directory it picks, so a missing prisma folder shows the
    // checkout was left alone.
    EXPECT_FALSE(fs::exists(fs::path(t.path()) / "prisma"));
}
#else
TEST(Paths, DevelopmentBuildUsesTheCheckoutDatabase) {
    TempHome home;
    TempDir t;
    touch(fs::path(t.path()) / "package.json");
    touch(fs::path(t.path()) / "pnpm-workspace.yaml");
    fs::create_directories(fs::path(t.path()) / "ui/src");
    // Two levels below the root, so the search has to climb from ui/src through ui before both
    // files are found.
    InDir in(fs::path(t.path()) / "ui/src");
    NoHome none;  // the checkout needs no HOME
    EXPECT_EQ(store::resolve_db_path().value(), (fs::path(t.path()) / "prisma/tavik.db").string());
    // The directory exists although nothing was opened: resolve_db_path makes it.
    EXPECT_TRUE(fs::is_directory(fs::path(t.path()) / "prisma"));
}
#endif

TEST(Paths, HomeFailures) {
    TempHome home;
    {
        // The inner scope gives HOME back before the second half of the test builds on it.
        NoHome none;
        EXPECT_EQ(store::tavik_app_data_dir().error(), "No HOME env");
        // The data directory error is bare; resolve_db_path puts "Invalid path: " in front,
        // open_db passes that on unchanged, and get_transcript_dir adds nothing.
        EXPECT_EQ(store::resolve_db_path().error(), "Invalid path: No HOME env");
        EXPECT_EQ(store::open_db().error(), "Invalid path: No HOME env");
        EXPECT_EQ(store::get_transcript_dir("abc").error(), "No HOME env");
    }
    // HOME names a plain file: the data directory cannot be made under it.
    touch(home.path() + "/file");
    setenv("HOME", (home.path() + "/file").c_str(), 1);
    // Error 20 is ENOTDIR, raised because a path component under HOME is a file.
    EXPECT_EQ(store::resolve_db_path().error(), "Invalid path: app data dir: Not a directory (os error 20)");
}

TEST(Paths, EmptyHomeIsRelativeToCurrentDirectory) {
    TempHome home;
    TempDir t;
    InDir in(t.path());
    // Empty is not the same as unset: there is no "No HOME env" error, and the joined path has no
    // leading slash. InDir keeps the folders created this way inside the temporary directory.
    setenv("HOME", "", 1);
    EXPECT_EQ(store::tavik_app_data_dir().value(), ".local/share/Kestrin");
    EXPECT_EQ(store::resolve_db_path().value(), ".local/share/Kestrin/tavik.db");
    EXPECT_TRUE(fs::is_directory(fs::path(t.path()) / ".local/share/Kestrin"));
}

TEST(Paths, TranscriptDirCreatesSubfoldersIdempotently) {
    TempHome home;
    const std::string dir = home.path() + "/.local/share/Kestrin/t-1";
    EXPECT_EQ(store::get_transcript_dir("t-1").value(), dir);
    // The second call finds the folders already there and must still succeed with the same path.
    EXPECT_EQ(store::get_transcript_dir("t-1").value(), dir);
    for (const char* sub : {"converted", "channels", "chunks", "snippets", "data", "steps"})
        EXPECT_TRUE(fs::is_directory(dir + "/" + sub)) << sub;
}

TEST(Paths, TranscriptDirStopsAtFirstFailedSubfolder) {
    TempHome home;
    const std::string dir = home.path() + "/.local/share/Kestrin/t-2";
    // A plain file sits where the first subfolder belongs, so creating that folder fails with
    // EEXIST, 17. The absence of channels then shows that the later subfolders were not tried.
    touch(dir + "/converted");
    EXPECT_EQ(store::get_transcript_dir("t-2").error(), "Failed to create converted: File exists (os error 17)");
    EXPECT_FALSE(fs::exists(dir + "/channels"));
}

TEST(Paths, TranscriptIdsThatAreNotOneComponentAreRefused) {
    TempHome home;
    const char* ids[] = {
        "",          // would name the data directory itself
        ".",         // same
        "..",        // the parent of the data directory
        "a/b",       // two components
        "/tmp/x",    // an absolute path replaces the base
    };
    for (const char* id : ids) {
        auto r = store::get_transcript_dir(id);
        ASSERT_FALSE(r) << id;
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(r.error().rfind("Invalid transcript id: ", 0), 0u) << r.error();
    }
    // The explicit length keeps the NUL and the b; built from the bare literal, the string would
    // end at "a" and be an acceptable id.
    EXPECT_FALSE(store::get_transcript_dir(std::string("a\0b", 3)));  // NUL would cut the path short
    // Ids are refused before anything is created, even the data directory.
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/Kestrin"));
    EXPECT_FALSE(fs::exists("/tmp/x/converted"));
}
