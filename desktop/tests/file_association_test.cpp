/*
 * Checks that registering a file type writes a MIME package and a desktop entry under HOME, and
 * that the two cache tools run after each write. The fixture redirects HOME and PATH, so the tests
 * can read back the files, the log and a record of tool runs. Registration goes in through
 * self_register_file_associations, which handles both types for the running executable, or through
 * register_extension_for with a chosen path. Two tests stand outside the fixture: one feeds
 * exec_argument's output back through GLib's parsers, the other asks gio for a file's type after
 * the real cache tools have run.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "desktop/file_association.hpp"
#include "desktop/hooks.hpp"
#include "desktop/tests/test_files.hpp"
#include "tests/support/scoped_env.hpp"
#include "platform/process.hpp"
#include "tests/support/test_env.hpp"

using desktop_test::LogCapture;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::write_file;
using testing_support::FakePrograms;
using testing_support::TempDir;
using testing_support::TempHome;
namespace fs = std::filesystem;
namespace assoc = desktop::file_association;

namespace {
// The tests pair this entry with file names and messages spelled "tavik", so that type has to stay
// first in kFileTypes.
const assoc::FileType& tavik_type() { return assoc::kFileTypes[0]; }

// The whole file text, compared byte for byte, so a change of white space in the writer has to be
// made here too.
std::string expected_package(const char* mime, const char* comment, const char* ext) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           mime + "\">\n    <comment>" + comment + "</comment>\n    <glob pattern=\"*." + ext +
           "\"/>\n  </mime-type>\n</mime-info>\n";
}

// The exec text goes in as given, with no quoting, and " %f" follows it. Callers may therefore
// pass a bare path only if exec_argument would leave it unchanged, as it does
// "/opt/tavik/bin/tavik".
std::string expected_entry(const char* mime, const char* comment, const std::string& exec) {
    return std::string("[Desktop Entry]\nType=Application\nName=TAVIK\nComment=") + comment + "\nExec=" + exec +
           " %f\nIcon=kestrin\nTerminal=false\nMimeType=" + mime + ";\nCategories=AudioVideo;Audio;\n";
}

// A private HOME and a PATH whose cache tools only record that they ran.
class Associations : public ::testing::Test {
protected:
    // Members are built in declared order: home and out come first because the paths and the log
    // below are made from them.
    TempHome home;
    TempDir out;
    FakePrograms tools;
    std::string tool_log = out.path() + "/runs.txt";
    LogCapture log{out.path()};
    std::string apps = home.path() + "/.local/share/applications";
    std::string packages = home.path() + "/.local/share/mime/packages";

    // Each fake tool appends one line with its name and arguments, such as
    // "update-desktop-database <apps folder>", so the log shows which tools ran, in what order and
    // on which folder.
    Associations() {
        for (const char* tool : {"update-mime-database", "update-desktop-database"})
            tools.add(tool, std::string("echo \"") + tool + " $*\" >> '" + tool_log + "'");
    }
    std::string entry_file(const char* ext) { return apps + "/kestrin-" + ext + ".desktop"; }
    std::string package_file(const char* ext) { return packages + "/kestrin-" + ext + ".xml"; }
    // Tests compare this with "" after the log file was removed or before a tool could create it,
    // so they count on read_file giving an empty string for a missing file.
    std::string runs() { return read_file(tool_log); }
};
}  // namespace

TEST_F(Associations, FirstStartWritesBothPairsAndRefreshesCaches) {
    desktop::self_register_file_associations();
    // Self-registration writes the path of the running program, which here is the test binary
    // itself, so the expected Exec value is read from the same process.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    for (const auto& t : assoc::kFileTypes) {
        EXPECT_EQ(read_file(package_file(t.extension)), expected_package(t.mime_type, t.comment, t.extension));
        EXPECT_EQ(read_file(entry_file(t.extension)), expected_entry(t.mime_type, t.comment, exe));
        EXPECT_TRUE(log.has("[tavik:assoc] registered Linux ." + std::string(t.extension) +
                            " handler (user MIME + desktop entry)"));
    }
    // The first tool gets the mime folder, the parent of packages, while the second gets the
    // applications folder itself.
    const std::string refresh = "update-mime-database " + home.path() + "/.local/share/mime\n" +
                                "update-desktop-database " + apps + "\n";
    EXPECT_EQ(runs(), refresh + refresh);  // both tools after each registration

    // A second start from the same executable writes nothing and runs no tool.
    struct timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // Both times are set far into the past, because a rewrite within the same second as the first
    // one could otherwise leave the whole-second time unchanged.
    for (const auto& t : assoc::kFileTypes)
        for (const auto& f : {package_file(t.extension), entry_file(t.extension)})
            ::utimensat(AT_FDCWD, f.c_str(), past, 0);
    desktop::self_register_file_associations();
    EXPECT_EQ(runs(), refresh + refresh);
    for (const auto& t : assoc::kFileTypes) {
        for (const auto& f : {package_file(t.extension), entry_file(t.extension)}) {
            struct stat st {};
            ::stat(f.c_str(), &st);
            // Equal content would hide a rewrite, but writing the file again would move this time
            // to the present.
            EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000) << f << " was rewritten";
        }
        EXPECT_TRUE(log.has("[tavik:assoc] Linux ." + std::string(t.extension) + " handler already registered"));
    }
}

TEST_F(Associations, OnlyTheExecLineDecidesWhetherFilesAreRewritten) {
    const std::string exe = "/opt/tavik/bin/tavik";
    const std::string entry = expected_entry(tavik_type().mime_type, tavik_type().comment, exe);
    const std::string package = expected_package(tavik_type().mime_type, tavik_type().comment, "tavik");
    struct Case {
        const char* proves;
        std::optional<std::string> entry_before;    // nullopt: file absent
        std::optional<std::string> package_before;
        bool rewritten;
    };
    // The files are kept only when the package exists and the entry's first Exec line names this
    // executable. Other lines do not count: "Comment=old" with the right Exec line stays as it is.
    const Case cases[] = {
        {"a clean account", std::nullopt, std::nullopt, true},
        {"same executable: left alone", entry, package, false},
        {"another executable path", expected_entry(tavik_type().mime_type, tavik_type().comment, "/old/tavik"), package,
         true},
        {"a matching entry without its package file", entry, std::nullopt, true},
        {"CR LF line ends still match", "[Desktop Entry]\r\nExec=" + exe + " %f\r\nName=x\r\n", package, false},
        {"no Exec line at all", "[Desktop Entry]\nName=TAVIK\n", package, true},
        {"a changed comment with a matching Exec line is kept", "Comment=old\nExec=" + exe + " %f\n", package, false},
        {"only the first Exec line counts", "Exec=/elsewhere %f\nExec=" + exe + " %f\n", package, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proves);
        // Each case starts without files or tool records from the one before. The folders are made
        // again so that the old files can be placed in them.
        fs::remove_all(home.path() + "/.local");
        fs::remove(tool_log);
        fs::create_directories(apps);
        fs::create_directories(packages);
        if (c.entry_before) write_file(entry_file("tavik"), *c.entry_before);
        // The case's package text serves only as a flag for presence. The marker "<old/>" is
        // written instead, so a rewritten package can be told from one left alone.
        if (c.package_before) write_file(package_file("tavik"), "<old/>");
        ASSERT_TRUE(assoc::register_extension_for(tavik_type(), exe));
        // One missing or outdated file causes both to be written, so both are compared even where
        // just one was wrong before.
        if (c.rewritten) {
            EXPECT_EQ(read_file(entry_file("tavik")), entry);
            EXPECT_EQ(read_file(package_file("tavik")), package);
            EXPECT_NE(runs(), "");
        } else {
            // The entry is dereferenced here, so a case with rewritten set to false must give an
            // entry_before.
            EXPECT_EQ(read_file(entry_file("tavik")), *c.entry_before);
            EXPECT_EQ(read_file(package_file("tavik")), "<old/>");
            EXPECT_EQ(runs(), "");
        }
    }
}

TEST_F(Associations, Failures) {
    // An entry that is not UTF-8 fails the registration and nothing is rewritten.
    fs::create_directories(apps);
    fs::create_directories(packages);
    // The byte 0xFF occurs in no valid UTF-8 text, so reading the old entry fails before its Exec
    // line can be compared.
    write_file(entry_file("tavik"), "Exec=\xff\n");
    write_file(package_file("tavik"), "<old/>");
    auto r = assoc::register_extension_for(tavik_type(), "/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to read \"" + entry_file("tavik") + "\": stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(package_file("tavik")), "<old/>");

    {
        // HOME is unset just for this block. Each type logs its own warning, so a failure of the
        // first does not keep the second from being tried.
        ScopedEnv no_home("HOME", std::nullopt);
        desktop::self_register_file_associations();
    }
    EXPECT_TRUE(log.has("[WARN] [tavik:assoc] tavik self-registration skipped: HOME is not set"));
    EXPECT_TRUE(log.has("[WARN] [tavik:assoc] trm self-registration skipped: HOME is not set"));
}

TEST_F(Associations, CacheToolProblemsAreOnlyWarnings) {
    FakePrograms only(FakePrograms::Path::Only);  // the real tools are out of reach
    // The message has spaces around it and goes to standard error. The log line expected below
    // holds it trimmed, with the line end directly after it. The other tool is not provided at
    // all, which gives the second kind of problem: it cannot be started.
    only.add("update-mime-database", "echo '  cache broken  ' >&2\nexit 3");
    ASSERT_TRUE(assoc::register_extension_for(tavik_type(), "/x"));
    EXPECT_TRUE(log.has("[WARN] [tavik:assoc] update-mime-database failed: cache broken\n"));
    EXPECT_TRUE(log.has("[WARN] [tavik:assoc] could not run update-desktop-database: No such file or directory (os "
                        "error 2)"));
    EXPECT_TRUE(log.has("[tavik:assoc] registered Linux .tavik handler"));
}

TEST(AssociationExec, PathsSurviveTheDesktopEntryParser) {
    struct Case { const char* path; const char* exec; };
    // The value passes two unescaping steps, so escapes are doubled. For a quote the file holds
    // two backslashes and the quote; the key-file step leaves one backslash and the quote, and the
    // shell step leaves the quote. One backslash becomes four in the file, then two, then one.
    const Case cases[] = {
        {"/usr/bin/tavik", "/usr/bin/tavik"},                      // plain paths stay unquoted
        {"/opt/My Apps/tavik", "\"/opt/My Apps/tavik\""},          // a space needs quotes
        {"/opt/a\"b/tavik", "\"/opt/a\\\\\"b/tavik\""},            // a quote is escaped inside quotes
        {"/opt/$HOME/tavik", "\"/opt/\\\\$HOME/tavik\""},          // no variable expansion
        {"/opt/a\\b/tavik", "\"/opt/a\\\\\\\\b/tavik\""},          // a backslash takes four
        {"/opt/100%/tavik", "/opt/100%%/tavik"},                   // % is doubled, not a field code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assoc::exec_argument(c.path), c.exec) << c.path;
        // Read back the way desktops do: key-file unescaping, field codes, then shell-style quoting.
        const std::string text = "[Desktop Entry]\nExec=" + assoc::exec_argument(c.path) + " %f\n";
        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(kf, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
        std::string unfielded;
        // "%%" skips its first sign and keeps the second, while any other code is dropped with its
        // letter: "/opt/100%%/tavik %f" becomes "/opt/100%/tavik ". The text ends in "%f", so each
        // "%" has a character after it.
        for (const char* p = exec; *p; ++p) {
            if (p[0] == '%' && p[1] == '%') ++p;
            else if (p[0] == '%') { ++p; continue; }
            unfielded += *p;
        }
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(unfielded.c_str(), &argc, &argv, nullptr));
        EXPECT_EQ(std::string(argv[0]), c.path);
        // GLib hands over ownership of the argument array and of the string, and each has its own
        // release function.
        g_strfreev(argv);
        g_free(exec);
        g_key_file_free(kf);
    }
}

TEST(AssociationDesktop, PackageFilesAreRecognisedByTheDesktop) {
    TempHome home;  // the real cache tools, run on the private HOME only
    TempDir tmp;
    LogCapture log{tmp.path()};
    desktop::self_register_file_associations();
    // A cache tool that is missing or fails leaves a warning, which would explain an unknown type
    // below, so the test stops here and prints the log.
    ASSERT_FALSE(log.has("WARN")) << log.text();
    const std::string file = home.path() + "/Hearing.tavik";
    // The content starts with the zip signature, so looking at the bytes alone would suggest an
    // archive. The expected type has to come from the registered "*.tavik" pattern.
    write_file(file, "PK\x03\x04 not really a zip");
    auto out = platform::Command("gio").args({"info", "-a", "standard::content-type", file}).output();
    ASSERT_TRUE(out) << out.error();
    EXPECT_NE(out->stdout_bytes.find("standard::content-type: application/x-tavik-package"), std::string::npos)
        << out->stdout_bytes << out->stderr_bytes;
}
