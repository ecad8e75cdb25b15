// The one replacing writer: names of any valid length, a private file kept private while its new
// bytes are written, and targets that are not files left alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "platform/file_names.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/partial_file.hpp"
#include "platform/text_cuts.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {
// `bytes` of Chinese characters (three bytes each) and ASCII padding, then `ext`.
std::string long_name(std::size_t bytes, const std::string& ext) {
    std::string name;
    while (name.size() + 3 + ext.size() <= bytes) name += "\u5ba1";
    name.append(bytes - ext.size() - name.size(), 'x');
    return name + ext;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
}  // namespace

TEST(Utf8Prefix, CutsBetweenCharacters) {
    struct Case { std::string text; std::size_t bytes; std::string kept; };
    const Case cases[] = {
        {"abc", 5, "abc"},                          // short enough: whole
        {"ab\u5ba1", 4, "ab"},                      // inside a three-byte character: it goes whole
        {"ab\u5ba1", 5, "ab\u5ba1"},
        {"\xF0\x9F\x8E\xA4z", 3, ""},               // inside a four-byte one
        {"a\x80\x80\x80\x80", 3, "a\x80\x80"},      // stray continuation bytes count one by one
        {"\u5ba1", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::utf8_prefix(c.text, c.bytes), c.kept) << c.text << " " << c.bytes;
}

TEST(FittedFileName, KeepsTheSuffixWhole) {
    const std::string stem = long_name(254, "");
    const std::string fitted = platform::fitted_file_name(stem, " (2).tavik");
    EXPECT_LE(fitted.size(), platform::kMaxFileNameBytes);
    EXPECT_TRUE(fitted.ends_with(" (2).tavik")) << fitted;
    EXPECT_TRUE(platform::is_valid_utf8(fitted)) << "cut between characters";
    EXPECT_EQ(platform::fitted_file_name("hearing", ".tavik"), "hearing.tavik");
}

// Names at and past the 46 bytes a partial name used to add: every valid name can be replaced.
TEST(ReplaceFile, NamesOfAnyValidLength) {
    TempDir dir;
    for (std::size_t bytes : {209u, 210u, 229u, 255u}) {
        for (const std::string& ext : {std::string(".mp3"), std::string()}) {
            const std::string target = dir.path() + "/" + long_name(bytes, ext);
            ASSERT_EQ(fs::path(target).filename().string().size(), bytes);
            ASSERT_TRUE(platform::replace_file(target, "first")) << bytes;
            auto second = platform::replace_file(target, "second");
            ASSERT_TRUE(second) << bytes << ": " << second.error();
            EXPECT_EQ(read_file(target), "second");
        }
    }
    // The 75 characters and ".mp3" of a real name: a partial file beside it keeps its extension.
    const fs::path chinese = fs::path(dir.path()) / (long_name(225, "") + ".mp3");
    platform::PartialFile partial = platform::PartialFile::beside(chinese);
    EXPECT_TRUE(partial.path().ends_with(".mp3")) << partial.path();
    EXPECT_LT(fs::path(partial.path()).filename().string().size(), 160u);
    EXPECT_TRUE(platform::is_valid_utf8(partial.path())) << "cut between characters";
}

// The partial file of a private file is private from its creation on, and a new file's is as the
// umask makes it.
TEST(ReplaceFile, PartialFileHasTheReplacedFilesModeWhileWritten) {
    TempDir dir;
    const mode_t old_umask = ::umask(022);
    struct Case { const char* name; std::optional<mode_t> old_mode; mode_t during, after; };
    const Case cases[] = {
        {"private.txt", 0600, 0600, 0600},
        {"group.txt", 0640, 0640, 0640},
        {"shared.txt", 0666, 0644, 0666},  // the umask still holds while written; the old bits come after
        {"new.txt", std::nullopt, 0644, 0644},
    };
    for (const auto& c : cases) {
        const std::string target = dir.path() + "/" + c.name;
        if (c.old_mode) {
            write_file(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.old_mode), 0);
        }
        mode_t seen = 0;
        auto written = platform::replace_file(target, [&](int fd) -> Status {
            struct stat st {};
            if (::fstat(fd, &st) == 0) seen = st.st_mode & 07777;
            return platform::write_all(fd, "new");
        });
        ASSERT_TRUE(written) << c.name << ": " << written.error();
        EXPECT_EQ(seen, c.during) << c.name;
        EXPECT_EQ(mode_of(target) & 07777, c.after) << c.name;
    }
    ::umask(old_umask);
}

// A pipe, a device node, a socket or a folder at the target is never opened or replaced.
TEST(ReplaceFile, TargetsThatAreNotFilesAreRefused) {
    TempDir dir;
    const std::string pipe = dir.path() + "/pipe", device = dir.path() + "/device", folder = dir.path() + "/folder";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    const bool have_device = ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;  // like /dev/null
    write_file(dir.path() + "/real", "real");
    fs::create_symlink(pipe, dir.path() + "/to-pipe");
    struct Case { std::string target; std::string error; mode_t kind; };
    std::vector<Case> cases = {
        {pipe, "not a regular file", S_IFIFO},
        {dir.path() + "/to-pipe", "not a regular file", S_IFLNK},  // followed to the pipe, which is refused
        {folder, "Is a directory (os error 21)", S_IFDIR},
    };
    if (have_device) cases.push_back({device, "not a regular file", S_IFCHR});
    for (const auto& c : cases) {
        auto written = platform::replace_file(c.target, "x");
        ASSERT_FALSE(written) << c.target;
        EXPECT_EQ(written.error(), c.error) << c.target;
        EXPECT_EQ(mode_of(c.target) & S_IFMT, c.kind) << c.target << " stays what it was";
        // A writer that made its output under a partial name first is refused the same way (a
        // link there is replaced, not followed).
        if (c.kind == S_IFLNK) continue;
        platform::PartialFile partial = platform::PartialFile::beside(c.target);
        ASSERT_TRUE(partial.write_whole([](int fd) { return platform::write_all(fd, "made"); }));
        auto published = partial.publish_over(c.target);
        ASSERT_FALSE(published) << c.target;
        EXPECT_EQ(published.error(), "Failed to move " + fs::path(c.target).filename().string() + " into place: " + c.error) << c.target;
        EXPECT_EQ(mode_of(c.target) & S_IFMT, c.kind) << c.target << " stays what it was";
    }
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) left += e.path().filename().string().find(".partial-") != std::string::npos;
    EXPECT_EQ(left, 0u) << "every refused writer's partial file is gone";
}
