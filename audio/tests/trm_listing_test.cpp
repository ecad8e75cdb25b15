/*
 * Checks the command that lists a folder's .trm files, by invoking it on temporary folders and
 * comparing the returned paths, their order and the error for a path that is no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fake_programs.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using testing_support::Harness;
using testing_support::TempDir;
using testing_support::write_file;

TEST(ListTrmFiles, KeepsTrmFilesInByteOrder) {
    Harness h;
    struct Case { std::vector<std::string> files; std::vector<std::string> dirs; std::vector<std::string> listed; };
    const Case cases[] = {
        {{"b.TRM", "a.trm", "c.mp3"}, {"d.trm"}, {"a.trm", "b.TRM"}},  // any case; other files and folders left out
        {{"a.trm", "B.trm"}, {}, {"B.trm", "a.trm"}},                  // byte order: capitals first
        {{"x.trm.bak", "trm"}, {}, {}},                                // the extension itself must be trm
        {{}, {}, {}},                                                  // empty folder: []
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files of an earlier one cannot appear in the listing.
        TempDir d;
        for (auto& f : c.files) write_file(d.path() + "/" + f, "x");
        for (auto& s : c.dirs) fs::create_directory(d.path() + "/" + s);
        auto r = h.invoke("list_trm_files_in_directory", {{"dirPath", d.path()}});
        ASSERT_TRUE(r) << r.error();
        std::vector<std::string> want;
        for (auto& l : c.listed) want.push_back(d.path() + "/" + l);
        // The order counts: "B" (0x42) sorts before "a" (0x61). For the empty folder the reply
        // must be an array, since converting a JSON null to a vector throws.
        EXPECT_EQ(r->get<std::vector<std::string>>(), want);
    }
}

TEST(ListTrmFiles, FollowsLinksAndRefusesNonFolders) {
    Harness h;
    TempDir d;
    write_file(d.path() + "/real.mp3", "x");
    fs::create_symlink(d.path() + "/real.mp3", d.path() + "/link.trm");  // a link to a regular file counts
    fs::create_symlink(d.path() + "/gone", d.path() + "/dangling.trm");  // a dangling link does not
    // The link's own name decides and its own path is returned, while its target real.mp3 stays
    // out.
    EXPECT_EQ(h.invoke("list_trm_files_in_directory", {{"dirPath", d.path()}})->get<std::vector<std::string>>(),
              std::vector<std::string>{d.path() + "/link.trm"});
    // An existing file and a missing path get the same message.
    for (std::string p : {d.path() + "/real.mp3", d.path() + "/missing"})
        EXPECT_EQ(h.invoke("list_trm_files_in_directory", {{"dirPath", p}}).error(), "Path is not a directory") << p;
}
