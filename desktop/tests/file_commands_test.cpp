/*
 * Exercises the commands that list, read, write, measure, delete, open and copy files, mostly by
 * calling them by name with JSON arguments through the Harness, as well as the helpers for names
 * and sorting. Replies are compared as JSON, or as text through error_of, which gives the error
 * message or "ok: " and the value. Each test works in temporary folders, and those that depend on
 * HOME, PATH or the temporary folder replace it first. The last test runs many commands on paths
 * they must refuse and compares the folder's content before and after.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "desktop/dir_listing.hpp"
#include "desktop/file_names.hpp"
#include "desktop/pending_open.hpp"
#include "desktop/uploads.hpp"
#include "desktop/tests/test_files.hpp"
#include "desktop/tests/zip_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/harness.hpp"

using desktop_test::error_of;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::write_file;
using platform::json;
using testing_support::Harness;
using testing_support::TempDir;
using testing_support::TempHome;
namespace fs = std::filesystem;

namespace {
// Keeps the order of the listing, so a comparison with a fixed list checks the sorting as well as
// the names.
std::vector<std::string> names_of(const json& listing) {
    std::vector<std::string> out;
    for (const auto& e : listing) out.push_back(e.at("name").get<std::string>());
    return out;
}

// The pointer refers into the listing passed in and is valid only as long as that value lives
// unchanged; nullptr means no entry has the name.
const json* entry_named(const json& listing, const std::string& name) {
    for (const auto& e : listing)
        if (e.at("name") == name) return &e;
    return nullptr;
}

// Sets access and modification time alike, and on a link acts on the link itself. A failed ASSERT
// in here leaves just this helper, and the calling test goes on with the old time.
void set_mtime(const std::string& path, time_t sec, long nsec) {
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}
}  // namespace

TEST(FileNames, FinalComponentAndExtension) {
    struct Case { const char* path; std::optional<std::string> name; };
    // Trailing separators and "." are skipped before the last component is taken, but ".." is not
    // resolved: "a/.." gives no name rather than the name of some parent.
    const Case components[] = {
        {"/a/b.mp3", "b.mp3"},
        {"/a/b/", "b"},        // a trailing separator names the folder
        {"a/./", "a"},         // a trailing "." is no component of its own
        {"/", std::nullopt},   // a root has no name
        {"", std::nullopt},
        {"a/..", std::nullopt},  // ".." names no file
    };
    for (const auto& c : components) EXPECT_EQ(desktop::final_component(c.path), c.name) << c.path;

    struct Ext { const char* name; std::optional<std::string> ext; };
    // An empty extension and none at all are different results: "x." has a dot with nothing after
    // it, while "noextension" and ".flac" have no extension to speak of.
    const Ext extensions[] = {
        {"Report.DOCX", "docx"},            // lower-cased
        {"archive.tar.gz", "gz"},           // after the last dot only
        {"noextension", std::nullopt},
        {".flac", std::nullopt},            // a hidden name whose only dot is the first character
        {"x.", ""},                         // a trailing dot gives an empty extension
        {"a.\xff", std::nullopt},           // not valid UTF-8: none
        {"SONG.\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},  // non-ASCII letters lower-cased too
    };
    for (const auto& c : extensions) EXPECT_EQ(desktop::lowercase_extension(c.name), c.ext) << c.name;
}

TEST(ListDirectoryEntries, DirectoriesFirstThenNamesCaseInsensitively) {
    Harness h;
    TempDir dir;
    const std::string d = dir.path();
    // The capitals are chosen to tell the orders apart: by bytes "Beta" (B is 66) would come
    // before "alpha" (a is 97), while ignoring case puts "alpha" first.
    write_file(d + "/Beta", "bb");
    write_file(d + "/alpha", "a");
    write_file(d + "/.hidden", "");
    fs::create_directory(d + "/zeta");
    fs::create_directory(d + "/Yankee");
    auto listing = h.invoke("list_directory_entries", {{"dirPath", d}});
    ASSERT_TRUE(listing) << listing.error();
    // folders first (Yankee before zeta ignoring case), files after, hidden names left out
    EXPECT_EQ(names_of(*listing), (std::vector<std::string>{"Yankee", "zeta", "alpha", "Beta"}));
}

TEST(ListDirectoryEntries, EntryFacts) {
    Harness h;
    TempDir dir;
    const std::string d = dir.path();
    write_file(d + "/Report.DOCX", "12345");
    write_file(d + "/plain", "");
    write_file(d + "/old.wav", "");
    fs::create_directory(d + "/folder");
    fs::create_directory_symlink(d + "/folder", d + "/folder-link");
    // The target does not exist, so there is no file size to report. A symbolic link's own size is
    // the length of the path it holds, which is what the table below computes.
    fs::create_symlink(d + "/missing.mp3", d + "/dangling.mp3");
    write_file(d + "/bad\xff.txt", "");
    // The times are set after the files are written, since writing would replace them.
    // 1,700,000,000 s and 123,456,789 ns make 1,700,000,000,123 ms, with 456,789 ns dropped.
    set_mtime(d + "/Report.DOCX", 1'700'000'000, 123'456'789);
    // Five seconds before 1970, a time that an unsigned count of milliseconds cannot hold.
    set_mtime(d + "/old.wav", -5, 0);

    auto listing = h.invoke("list_directory_entries", {{"dirPath", d}});
    ASSERT_TRUE(listing) << listing.error();
    struct Case {
        const char* name;
        bool is_dir;
        json size;
        json extension;
        const char* proves;
    };
    // size and extension are JSON values so that nullptr can stand for null. That keeps "no size"
    // for a folder apart from 0 for an empty file.
    const Case cases[] = {
        {"Report.DOCX", false, 5, "docx", "size in bytes; extension lower-cased"},
        {"plain", false, 0, nullptr, "no dot: no extension"},
        {"folder", true, nullptr, nullptr, "a folder has neither size nor extension"},
        {"folder-link", true, nullptr, nullptr, "a link to a folder counts as a folder"},
        {"dangling.mp3", false, static_cast<int>((d + "/missing.mp3").size()), "mp3",
         "a dangling link is listed with the link's own size"},
        {"bad\xEF\xBF\xBD.txt", false, 0, "txt", "invalid bytes of a name become U+FFFD"},
    };
    for (const auto& c : cases) {
        // Entries are looked up by name because this test is not about their order. The ASSERT
        // guards the dereferences that follow.
        const json* e = entry_named(*listing, c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->at("is_dir"), c.is_dir) << c.proves;
        EXPECT_EQ(e->at("size_bytes"), c.size) << c.proves;
        EXPECT_EQ(e->at("extension"), c.extension) << c.proves;
        EXPECT_EQ(e->at("path"), d + "/" + c.name) << c.proves;
        EXPECT_EQ(e->size(), 6u) << "every key is always present";
    }
    // A default entry has no size, time or extension, so its text shows both the key order and
    // that missing values are written as null instead of being left out.
    EXPECT_EQ(platform::dump_json(desktop::dir_entry_to_json(desktop::DirEntryInfo{})),
              R"({"name":"","path":"","is_dir":false,"size_bytes":null,"modified_ms":null,"extension":null})")
        << "keys in declared order";
    // milliseconds since the epoch, the sub-millisecond remainder dropped; before the epoch: null
    EXPECT_EQ(entry_named(*listing, "Report.DOCX")->at("modified_ms"), 1'700'000'000'123ull);
    EXPECT_EQ(entry_named(*listing, "old.wav")->at("modified_ms"), nullptr);
}

TEST(ListDirectoryEntries, SortKeepsTiesInSystemOrder) {
    // Sets just the name and the folder flag, the two fields this test varies, and leaves the rest
    // at their defaults.
    auto entry = [](std::string name, bool is_dir = false) {
        desktop::DirEntryInfo e;
        e.name = std::move(name);
        e.is_dir = is_dir;
        return e;
    };
    // "\xC3\xA9" is a literal of its own because the "c" of "clair" is a hex digit and would be
    // read as part of the escape. Ignoring case, the two accented names start with the same
    // letter, so "c" before "m" decides between them.
    std::vector<desktop::DirEntryInfo> entries = {
        entry("b"), entry("A"), entry("a"), entry("\xC3\xA9" "clair"), entry("\xC3\x89mile"), entry("dir", true),
        entry("ab"),
    };
    // Sorting has to be stable: "A" stands before "a" in the input and the two compare equal, so
    // an unstable sort could swap them.
    desktop::sort_dir_entries(entries);
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.name);
    // "A" and "a" tie and keep their order; a prefix sorts first; non-ASCII capitals fold too
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "A", "a", "ab", "b", "\xC3\xA9" "clair", "\xC3\x89mile"}));
}

TEST(FileCommands, ErrorTexts) {
    Harness h;
    TempDir dir;
    const std::string d = dir.path();
    write_file(d + "/file.txt", "x");
    // 0xE9 is an accented letter in Latin-1, but in UTF-8 it opens a three-byte sequence, which
    // the end of the file cuts off here.
    write_file(d + "/latin1.txt", "caf\xe9");
    fs::create_directory(d + "/sub");
    struct Case { const char* command; json args; std::string error; };
    // The prefix tells which step failed, and the rest is the system's message with its error
    // number. For "file.txt/x.txt" the step of creating the parent folder fails, since a regular
    // file stands where a folder is needed.
    const Case cases[] = {
        {"list_directory_entries", {{"dirPath", d + "/file.txt"}}, "Path is not a directory"},  // a file
        {"list_directory_entries", {{"dirPath", d + "/nope"}}, "Path is not a directory"},      // missing
        {"read_text_file", {{"filePath", d + "/nope"}}, "Failed to read file: No such file or directory (os error 2)"},
        {"read_text_file", {{"filePath", d + "/latin1.txt"}},
         "Failed to read file: stream did not contain valid UTF-8"},  // text must be UTF-8
        {"read_text_file", {{"filePath", d + "/sub"}}, "Failed to read file: Is a directory (os error 21)"},
        {"get_file_size", {{"filePath", d + "/nope"}}, "Failed to stat file: No such file or directory (os error 2)"},
        {"delete_file", {{"path", d + "/sub"}}, "Is a directory (os error 21)"},  // folders are not removed
        {"delete_file", {{"path", d + "/nope"}}, "No such file or directory (os error 2)"},
        {"write_text_file", {{"filePath", d + "/file.txt/x.txt"}, {"content", ""}},
         "Failed to create directory: Not a directory (os error 20)"},
        {"write_text_file", {{"filePath", d + "/sub"}, {"content", ""}},
         "Failed to write file: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(h.invoke(c.command, c.args)), c.error) << c.command;
    // Both delete_file and write_text_file were pointed at this folder and must have left it in
    // place.
    EXPECT_TRUE(fs::exists(d + "/sub"));
}

TEST(FileCommands, WriteReadSizeDelete) {
    Harness h;
    TempDir dir;
    const std::string path = dir.path() + "/new/deeper/notes.txt";
    // The u with diaeresis takes two bytes, so the text has 8 characters but 9 bytes. The size
    // check below thus tells a count of bytes from a count of characters.
    const std::string text = "Zeile \xC3\xBC\n";
    // "ok: null" means that the command succeeded and has no value to return.
    ASSERT_EQ(error_of(h.invoke("write_text_file", {{"filePath", path}, {"content", text}})), "ok: null");
    EXPECT_EQ(read_file(path), text);  // missing folders were created first
    EXPECT_EQ(*h.invoke("read_text_file", {{"filePath", path}}), text);
    EXPECT_EQ(*h.invoke("get_file_size", {{"filePath", path}}), text.size());
    struct stat st {};
    ::stat(dir.path().c_str(), &st);
    // A folder is accepted here, unlike in read_text_file, and the number is whatever stat reports
    // for the folder itself, not a sum over its files.
    EXPECT_EQ(*h.invoke("get_file_size", {{"filePath", dir.path()}}), static_cast<std::uint64_t>(st.st_size));
    // The new text is shorter than the old one, so bytes left over from the first write would
    // show.
    ASSERT_EQ(error_of(h.invoke("write_text_file", {{"filePath", path}, {"content", "x"}})), "ok: null");
    EXPECT_EQ(read_file(path), "x");  // truncated, not appended
    ASSERT_EQ(error_of(h.invoke("delete_file", {{"path", path}})), "ok: null");
    EXPECT_FALSE(fs::exists(path));
}

// Saving over a file replaces it whole: its permission bits stay, and a link at the name still
// points at the file, which holds the new text.
TEST(FileCommands, WritingOverAFileKeepsItsModeAndItsLinks) {
    Harness h;
    TempDir dir;
    const std::string real = dir.path() + "/real.txt", link = dir.path() + "/link.txt";
    write_file(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    // The command gets the link's path, not the file's. Replacing whatever stands at that name
    // would turn the link into a regular file and leave real.txt with "old".
    ASSERT_EQ(error_of(h.invoke("write_text_file", {{"filePath", link}, {"content", "new"}})), "ok: null");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "new");
    struct stat st {};
    ::stat(real.c_str(), &st);
    // The mask removes the file type from st_mode and keeps the permission bits. 0640 differs from
    // the common default of 0644, so a replacement made without copying the mode would normally be
    // noticed.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Just real.txt and link.txt may remain. A third entry would be a temporary file that was not
    // renamed or removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "a partial file was left";
}

TEST(FileCommands, HomeDirectory) {
    Harness h;
    struct Case { std::optional<std::string> home; std::string reply; };
    const Case cases[] = {
        {"/home/someone", "ok: \"/home/someone\""},
        {"", "Could not resolve home directory"},           // empty counts as unset
        {std::nullopt, "Could not resolve home directory"},
    };
    for (const auto& c : cases) {
        // HOME changes after the Harness was built, so the command has to read the variable at
        // each call. The old value comes back at the end of each round.
        ScopedEnv env("HOME", c.home);
        EXPECT_EQ(error_of(h.invoke("get_home_directory")), c.reply);
    }
}

TEST(FileCommands, PendingPathsAreTakenOnce) {
    Harness h;
    // The paths are put straight into the application's state, where the commands find them.
    // Taking returns a list in its order and empties it, so the second call gives an empty array
    // and not an error.
    h.app().state<desktop::PendingOpenTavikPaths>()->paths = {"/a.tavik", "/b.TAVIK"};
    h.app().state<desktop::PendingOpenTrmPaths>()->paths = {"/c.trm"};
    EXPECT_EQ(*h.invoke("take_pending_tavik_open_paths"), json({"/a.tavik", "/b.TAVIK"}));
    EXPECT_EQ(*h.invoke("take_pending_tavik_open_paths"), json::array());
    // The trm list is still full after the tavik list was taken twice, which shows that the two
    // are kept apart.
    EXPECT_EQ(*h.invoke("take_pending_trm_open_paths"), json({"/c.trm"}));
    EXPECT_EQ(*h.invoke("take_pending_trm_open_paths"), json::array());
}

TEST(OpenInDefaultApp, StartsTheOpenerWithThePathUntouched) {
    Harness h;
    TempDir out;
    const std::string seen = out.path() + "/seen.txt";
    testing_support::FakePrograms tools(testing_support::FakePrograms::Path::Only);
    // Each argument is printed with "|" after it, which makes spaces and the number of arguments
    // visible. The record gets its final name by a rename once it is complete, so the waiting loop
    // cannot read half of it. mv needs its full path because PATH holds just the fake programs.
    tools.add("xdg-open", "printf '%s|' \"$@\" > '" + seen + ".part'\n/bin/mv '" + seen + ".part' '" + seen + "'");
    struct Case { std::string path; std::string reply; const char* proves; };
    const Case cases[] = {
        {"   ", "Path is empty", "white space only"},
        {"", "Path is empty", "empty"},
        {" /no/such file.pdf ", "ok: null", "a missing file is the opener's business; the path goes unchanged"},
    };
    // White space decides only whether the path counts as empty. A path with other characters is
    // passed on with its outer spaces.
    for (const auto& c : cases) EXPECT_EQ(error_of(h.invoke("open_path_in_default_app", {{"path", c.path}})), c.reply)
        << c.proves;
    bool arrived = false;
    // The command's reply does not tell that the opener has finished, so the test polls for its
    // record, for up to 500 rounds of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !arrived; ++i) {
        arrived = fs::exists(seen);
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(read_file(seen), " /no/such file.pdf |");  // one argument, untrimmed

    // A second PATH with no programs in it hides the fake opener as well, so starting it fails,
    // and that failure does reach the caller.
    testing_support::FakePrograms no_opener(testing_support::FakePrograms::Path::Only);
    EXPECT_EQ(error_of(h.invoke("open_path_in_default_app", {{"path", "/a.pdf"}})),
              "Failed to open path: No such file or directory (os error 2)");
}

class Uploads : public ::testing::Test {
protected:
    // Declared before the Harness so that the private temporary folder exists by the time the
    // application is built.
    testing_support::PrivateTmpdir tmp;
    Harness h;
    // The folder's name ends in the effective user id, so each user of a shared temporary folder
    // gets a separate one.
    std::string uploads = tmp.path() + "/tavik_uploads-" + std::to_string(::geteuid());
};

TEST_F(Uploads, CopiesGetFreeNamesInAPrivateFolder) {
    TempDir src;
    // The source changes between the two copies, so reading both copies back shows that the second
    // neither replaced nor altered the first.
    write_file(src.path() + "/take one.mp3", "first");
    auto a = h.invoke("copy_file_to_uploads", {{"sourcePath", src.path() + "/take one.mp3"}});
    write_file(src.path() + "/take one.mp3", "second");
    auto b = h.invoke("copy_file_to_uploads", {{"sourcePath", src.path() + "/take one.mp3"}});
    ASSERT_TRUE(a && b) << error_of(a) << error_of(b);
    // two copies of one name within a second no longer overwrite each other
    EXPECT_NE(*a, *b);
    EXPECT_EQ(read_file(a->get<std::string>()), "first");
    EXPECT_EQ(read_file(b->get<std::string>()), "second");
    // The number before the extension is optional in the pattern because the clock may move on
    // between the copies: within one second the second copy needs a number, in the next second its
    // prefix already differs.
    for (const auto& p : {a->get<std::string>(), b->get<std::string>()}) {
        EXPECT_EQ(fs::path(p).parent_path(), uploads);
        // "<seconds>_take one.mp3", a taken name numbered before its extension
        EXPECT_TRUE(std::regex_match(fs::path(p).filename().string(), std::regex(R"(\d+_take one(_\d+)?\.mp3)"))) << p;
    }
    struct stat st {};
    // lstat looks at the name itself, so a link in place of the folder would not pass with the
    // mode of its target.
    ASSERT_EQ(::lstat(uploads.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Uploads, RefusedSourcesAndFolders) {
    TempDir src;
    fs::create_directory(src.path() + "/folder");
    struct Case { std::string source; std::string error; };
    // The first three sources have no final component to name the copy after, so they fail before
    // the file system is asked. The other two have a usable name and fail at the copy.
    const Case cases[] = {
        {"/", "Invalid file path"},  // a root has no file name
        {"", "Invalid file path"},
        {src.path() + "/..", "Invalid file path"},
        {src.path() + "/nope.mp3", "Failed to copy file: No such file or directory (os error 2)"},
        {src.path() + "/folder",
         "Failed to copy file: the source path is neither a regular file nor a symlink to a regular file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(h.invoke("copy_file_to_uploads", {{"sourcePath", c.source}})), c.error) << c.source;
}

TEST_F(Uploads, ForeignOrLinkedFolderIsRefused) {
    TempDir elsewhere;
    write_file(tmp.path() + "/src.wav", "x");
    // The link is put in place before the first copy, when the command would otherwise create the
    // folder itself.
    fs::create_directory_symlink(elsewhere.path(), uploads);
    EXPECT_EQ(error_of(h.invoke("copy_file_to_uploads", {{"sourcePath", tmp.path() + "/src.wav"}})),
              "Failed to create uploads directory: " + uploads + " is a symbolic link");
    // The error text alone does not show that nothing was written through the link, so its target
    // is checked too.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // Removes the link and leaves its target, which frees the name for a real folder.
    fs::remove(uploads);

    fs::create_directory(uploads);
    // The folder belongs to the user but is open to everyone. Such a folder is accepted, and its
    // mode is tightened from 0777 to 0700 before the copy is reported.
    fs::permissions(uploads, fs::perms::all);
    ASSERT_TRUE(h.invoke("copy_file_to_uploads", {{"sourcePath", tmp.path() + "/src.wav"}}));
    struct stat st {};
    ::lstat(uploads.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "an own folder left open to others is closed";

    // The skip ends the test here, after the checks above have run. Past this line the process is
    // root, so user 65534 is certain to be someone else.
    if (::geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
    ASSERT_EQ(::chown(uploads.c_str(), 65534, 65534), 0);
    EXPECT_EQ(error_of(h.invoke("copy_file_to_uploads", {{"sourcePath", tmp.path() + "/src.wav"}})),
              "Failed to create uploads directory: " + uploads + " is owned by another user");
}

// Hostile and unlucky paths: each is refused at once with its own text, and no other file changes.
TEST(FileCommands, HostilePathsAreRefusedAtOnceAndTouchNothingElse) {
    TempHome home;  // the audio commands' working folders stay in it
    Harness h;
    TempDir dir;
    const std::string d = dir.path();
    write_file(d + "/victim", "victim");
    write_file(d + "/keep.txt", "keep");
    fs::create_directory(d + "/sub");
    ::mkfifo((d + "/pipe").c_str(), 0600);
    // 510 KB of archive whose main part inflates past the reader's limit
    write_file(d + "/bomb.docx", side_formats_test::zip_bytes({{"word/document.xml", std::string(65 * 1024 * 1024, ' ')}}));
    ::close(::open((d + "/huge.txt").c_str(), O_WRONLY | O_CREAT, 0600));
    // One megabyte past the 64 MB limit, like the inflated document part above, so both kinds of
    // input are refused for their size alone.
    fs::resize_file(d + "/huge.txt", 65 * 1024 * 1024);  // sparse: large without taking the disk
    // Built from a count and a character, because a string made from the literal "\0" would end at
    // once and be empty.
    const std::string nul = std::string(1, '\0');
    struct Case { const char* command; json args; std::string error; };
    // The checks come in stages, as the texts show: a NUL or a relative path is refused as an
    // invalid argument under the command's own argument name, while a pipe, folder, device or
    // oversized file is refused by the step that would open or read it.
    const Case cases[] = {
        // a NUL would cut the path short and act on "victim" or "keep.txt"
        {"delete_file", {{"path", d + "/victim" + nul + ".bak"}},
         "invalid args `path` for command `delete_file`: path must not contain a NUL character"},
        {"write_text_file", {{"filePath", d + "/keep.txt" + nul + ".new"}, {"content", "x"}},
         "invalid args `filePath` for command `write_text_file`: filePath must not contain a NUL character"},
        {"read_text_file", {{"filePath", d + "/victim" + nul}},
         "invalid args `filePath` for command `read_text_file`: filePath must not contain a NUL character"},
        {"get_file_size", {{"filePath", d + "/victim" + nul + "x"}},
         "invalid args `filePath` for command `get_file_size`: filePath must not contain a NUL character"},
        {"concatenate_audio_files", {{"filePaths", {d + "/a.mp3", d + "/b" + nul + ".mp3"}}},
         "invalid args `filePaths` for command `concatenate_audio_files`: filePaths must not contain a NUL character"},
        // relative paths would be taken from the process's working folder
        {"delete_file", {{"path", "victim"}}, "invalid args `path` for command `delete_file`: path must be an absolute path"},
        {"read_text_file", {{"filePath", "keep.txt"}},
         "invalid args `filePath` for command `read_text_file`: filePath must be an absolute path"},
        {"split_audio_channels", {{"filePath", "recording.trm"}},
         "invalid args `filePath` for command `split_audio_channels`: filePath must be an absolute path"},
        {"compute_channel_rms_bins", {{"filePath", "./ch0.mp3"}},
         "invalid args `filePath` for command `compute_channel_rms_bins`: filePath must be an absolute path"},
        // a pipe is never opened for reading or writing: it would wait for its other end for ever
        {"read_text_file", {{"filePath", d + "/pipe"}}, "Failed to read file: not a regular file"},
        {"read_docx_text", {{"filePath", d + "/pipe"}}, "Failed to open .docx file: not a regular file"},
        {"read_pdf_text", {{"filePath", d + "/pipe"}}, "Failed to open PDF file: not a regular file"},
        {"parse_fls_metadata", {{"flsPath", d + "/pipe"}}, "Failed to read FLS file: not a regular file"},
        {"write_text_file", {{"filePath", d + "/pipe"}, {"content", "x"}}, "Failed to write file: not a regular file"},
        {"ffprobe_audio", {{"filePath", d + "/pipe"}}, "Failed to run ffprobe: " + d + "/pipe is not a regular file"},
        {"compute_channel_rms_bins", {{"filePath", d + "/pipe"}}, "Failed to open: not a regular file"},  // the decoder's
        {"segment_audio_file", {{"filePath", d + "/pipe"}}, "ffprobe duration failed: " + d + "/pipe is not a regular file"},  // measured first
        {"split_audio_channels", {{"filePath", d + "/pipe"}}, "Failed to run ffprobe: " + d + "/pipe is not a regular file"},
        // a directory
        {"read_pdf_text", {{"filePath", d + "/sub"}}, "Failed to open PDF file: Is a directory (os error 21)"},
        {"read_docx_text", {{"filePath", d + "/sub"}}, "Failed to open .docx file: Is a directory (os error 21)"},
        // a device that never ends
        {"read_text_file", {{"filePath", "/dev/zero"}}, "Failed to read file: not a regular file"},
        {"read_docx_text", {{"filePath", "/dev/zero"}}, "Failed to open .docx file: not a regular file"},
        {"read_pdf_text", {{"filePath", "/dev/zero"}}, "Failed to open PDF file: not a regular file"},
        {"parse_fls_metadata", {{"flsPath", "/dev/zero"}}, "Failed to read FLS file: not a regular file"},
        {"write_text_file", {{"filePath", "/dev/null"}, {"content", "x"}}, "Failed to write file: not a regular file"},
        // too large to read into memory
        {"read_text_file", {{"filePath", d + "/huge.txt"}}, "Failed to read file: the file is larger than the 64 MB limit"},
        {"read_docx_text", {{"filePath", d + "/bomb.docx"}},
         "Failed to read word/document.xml: the member inflates to more than the 64 MB limit"},
    };
    // Maps each name to its content, so a file that was added, removed or changed makes the maps
    // differ. Pipes and folders get an empty text, as opening the pipe would block, and huge.txt
    // is left out to save reading 65 MB twice.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(d))
            files[e.path().filename().string()] =
                e.is_regular_file() && e.path().filename() != "huge.txt" ? read_file(e.path().string()) : "";
        return files;
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        // dump writes a NUL as an escape, so the failing case can be read in full in the trace.
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        const auto start = std::chrono::steady_clock::now();
        auto reply = h.invoke(c.command, c.args);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error_of(reply), c.error);
        // Refusal has to come early: a command that first read far into an endless device would go
        // over this bound, even if its error text were right.
        EXPECT_LT(took, std::chrono::seconds(1));
    }
    // Compared once after all the cases, so a difference here says that some command touched the
    // folder but not which one.
    EXPECT_EQ(snapshot(), before);
}
