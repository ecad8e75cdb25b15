/*
 * Checks how file names are chosen and how file errors are worded, against real temporary
 * directories. unique_library_copy_dest only proposes a path and leaves the disk alone, while
 * claim_free_file also creates the file, which is why two claims in a row get different names.
 * Both number a taken name with _1, _2 and so on before the extension.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

TEST(UniqueLibraryCopyDest, PicksTheFirstFreeName) {
    struct Case { std::vector<std::string> taken; const char* source; const char* dest; };
    const Case cases[] = {
        {{}, "/in/interview.mp3", "interview.mp3"},                                      // free: the name itself
        {{"interview.mp3"}, "/in/interview.mp3", "interview_1.mp3"},                     // first numbered name
        {{"interview.mp3", "interview_1.mp3"}, "/in/interview.mp3", "interview_2.mp3"},  // next free number
        {{"archive.tar.gz"}, "/in/archive.tar.gz", "archive.tar_1.gz"},                  // split at the last dot
        {{"notes"}, "/in/notes", "notes_1"},                                             // no extension
        {{".env"}, "/in/.env", ".env_1"},                                                // leading dot is no extension
        {{"x\xff.mp3"}, "/in/x\xff.mp3", "file_1.mp3"},                                  // stem not UTF-8
        {{"a."}, "/in/a.", "a_1"},                                                       // empty extension is none
        {{}, "/in/dir/", "dir"},                                                         // trailing separator ignored
    };
    for (const auto& c : cases) {
        // A fresh directory for each case, so names taken in one cannot push another to a higher
        // number.
        TempDir dir;
        for (const auto& t : c.taken) write_file(dir.path() + "/" + t, "x");
        auto dest = platform::unique_library_copy_dest(dir.path(), c.source);
        ASSERT_TRUE(dest) << c.source << ": " << dest.error();
        EXPECT_EQ(*dest, dir.path() + "/" + c.dest) << c.source;
        // Holds for the dangling-free names here because each expected name is absent from the
        // taken list.
        EXPECT_FALSE(fs::exists(dir.path() + "/" + c.dest)) << "only decides, creates nothing";
    }
}

// Covers both ways to get no destination: a source that yields no file name, and a directory where
// every candidate is taken.
TEST(UniqueLibraryCopyDest, Refusals) {
    TempDir dir;
    struct Case { const char* source; const char* error; };
    const Case cases[] = {
        {"/", "Invalid source file path"},        // the root has no file name
        {"/in/..", "Invalid source file path"},   // parent step is no file name
        {"", "Invalid source file path"},         // nothing at all
    };
    for (const auto& c : cases) {
        auto dest = platform::unique_library_copy_dest(dir.path(), c.source);
        ASSERT_FALSE(dest) << c.source;
        EXPECT_EQ(dest.error(), c.error);
    }
    write_file(dir.path() + "/a.mp3", "x");
    // With a.mp3 itself this fills 1000 names, the plain one and _1 to _999, which is the whole
    // range searched.
    for (int i = 1; i <= 999; ++i) write_file(dir.path() + "/a_" + std::to_string(i) + ".mp3", "x");
    auto full = platform::unique_library_copy_dest(dir.path(), "/in/a.mp3");
    ASSERT_FALSE(full) << "a_1000 is never tried";
    EXPECT_EQ(full.error(), "Could not find unique destination for library copy");
}

TEST(UniqueLibraryCopyDest, DanglingLinkCountsAsFree) {
    TempDir dir;
    // The link's target does not exist, so a check that follows links finds nothing there and the
    // plain name is chosen, although a directory entry of that name exists.
    fs::create_symlink(dir.path() + "/nowhere", dir.path() + "/a.mp3");
    EXPECT_EQ(platform::unique_library_copy_dest(dir.path(), "/in/a.mp3").value(), dir.path() + "/a.mp3");
}

TEST(IoErrorMessage, DiskFullBecomesTheFixedSentence) {
    // Pins the length of the sentence in bytes, so an edit that changes it fails here even though
    // the cases below compare against the same constant.
    EXPECT_EQ(std::string(platform::kDiskFullText).size(), 158u);
    struct Case { std::error_code error; std::string text; };
    const Case cases[] = {
        {std::error_code(28, std::system_category()), platform::kDiskFullText},               // ENOSPC by number
        {std::error_code(28, std::generic_category()), platform::kDiskFullText},              // same, generic category
        {std::error_code(2, std::system_category()), "No such file or directory (os error 2)"}, // other errors unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(platform::io_error_message(c.error), c.text);
}

TEST(ClaimFreeFile, TwoClaimsNeverShareAName) {
    TempDir dir;
    auto a = platform::claim_free_file(dir.path(), "final_1700000000", ".mp3");
    // Same arguments as the first claim; the file that one created is what moves this one on to
    // _1.
    auto b = platform::claim_free_file(dir.path(), "final_1700000000", ".mp3");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, dir.path() + "/final_1700000000.mp3");
    EXPECT_EQ(*b, dir.path() + "/final_1700000000_1.mp3");
    EXPECT_TRUE(fs::exists(*a) && fs::exists(*b));
    // A missing directory must come back as an error at once, since no other number could make the
    // name free there.
    auto missing = platform::claim_free_file(dir.path() + "/no/such", "x", ".mp3");
    ASSERT_FALSE(missing);
    // Only the number is compared, so the error's category is left open.
    EXPECT_EQ(missing.error().value(), ENOENT);
}
