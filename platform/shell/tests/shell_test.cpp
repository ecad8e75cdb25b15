/*
 * Checks what a page may reach and what it gets back: files on disk, plug-in functions,
 * navigations and the text of a reply. The tests are tables of inputs and expected results, walked
 * by one loop that names the failing case by its reason. Where a Shell is needed it is built but
 * never run, so no display is required and commands go straight to call_plugin(). Tests that touch
 * folders set up a private home first, because the application's folders are worked out from the
 * environment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/runtime.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/folders.hpp"
#include "platform/shell/fs_plugin.hpp"
#include "platform/shell/navigation.hpp"
#include "platform/shell/shell.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"
#include "tests/support/scoped_env.hpp"

namespace fs = std::filesystem;
using platform::json;
using namespace platform::shell;

namespace {
// The data folder's last path component, so a sibling folder can be made by appending one
// character.
constexpr const char* kId = "com.example.shelltest";

// Creates missing parent folders and replaces an existing file. Binary mode keeps bytes such as
// "\r\n" and 0xff exactly as given.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A private HOME whose cache folder lies inside it too, whatever the outer environment says.
struct PrivateHome : testing_support::TempHome {
    // The base is constructed before this member, so path() is already valid here, and the member
    // is destroyed before the base.
    testing_support::ScopedEnv cache{"XDG_CACHE_HOME", path() + "/.cache"};
};

// Folds a result into one string, so a table can hold successes and refusals in the same column:
// false becomes "ok false", a rejection "error " and its text.
std::string outcome(const Result<json>& r) { return r ? "ok " + platform::dump_json(*r) : "error " + r.error(); }
}  // namespace

TEST(ShellFolders, OnlyTheApplicationsOwnFoldersAreReadable) {
    PrivateHome home;
    // Must come after the private home is in place, or the folders would be those of the outer
    // environment.
    const AppFolders f = *app_folders(kId);
    const std::string h = home.path();
    write(f.data + "/notes/a.txt", "a");
    write(f.webview_data + "/storage/x", "secret");
    // The path begins with the data folder's full text, then goes on with "2". A plain prefix
    // comparison would accept it; the check has to stop at a path separator.
    write(h + "/.local/share/" + kId + "2/b.txt", "b");
    write(h + "/outside.txt", "o");
    // The link's own path lies inside the data folder, so only following it to its target shows
    // that it leads outside.
    fs::create_symlink(h + "/outside.txt", f.data + "/notes/link.txt");
    struct Case { std::string path; bool readable; const char* why; };
    // Dot segments are judged by where they end: from notes, two steps up reach the parent of the
    // data folder, and the identifier leads back in. One step up from the data folder itself
    // already leaves it.
    const Case cases[] = {
        {f.data + "/notes/a.txt", true, "a file inside the data folder"},
        {f.config, true, "a folder itself, even before it exists"},
        {f.cache + "/deep/not-yet.txt", true, "missing paths inside a folder are still inside"},
        {f.log + "/tavik.log", true, "the log folder"},
        {f.data + "/notes/../../" + kId + "/notes/a.txt", true, "dot segments that stay inside"},
        {f.data + "/../outside.txt", false, "dot segments that climb out"},
        {f.data + "/notes/link.txt", false, "a symbolic link that points outside"},
        {f.webview_data + "/storage/x", false, "the web view's own data stays out of reach"},
        {f.webview_cache, false, "and its cache"},
        {h + "/.local/share/" + kId + "2/b.txt", false, "a sibling whose name merely starts alike"},
        {"/etc/passwd", false, "anything else on the disk"},
        {"notes/a.txt", false, "relative paths"},
    };
    for (const auto& c : cases) EXPECT_EQ(readable_path(f, c.path).has_value(), c.readable) << c.why;
}

TEST(ShellFsPlugin, ReadsInsideAndRefusesTheRest) {
    PrivateHome home;
    const AppFolders f = *app_folders(kId);
    // One file serves three readers: a CRLF ending, an LF ending, and a last line without an
    // ending that is the single invalid byte 0xff. Text keeps the "\r", lines drop it, and the raw
    // read returns ten numbers ending in 255.
    write(f.data + "/t.txt", "one\r\ntwo\n\xff");
    platform::Runtime runtime;
    platform::App app(runtime);
    Shell shell(app);
    // Has to precede build(), which is what turns the added factories into plug-ins.
    shell.add_plugin(fs_plugin());
    ASSERT_TRUE(shell.build({.identity = {"Test", kId}}));
    const std::string file = f.data + "/t.txt";
    struct Case { const char* name; json args; std::string outcome; const char* why; };
    // The order matters for the folders: the first mkdir creates the cache folder, the second is
    // refused inside it. An unknown plug-in, an ungranted function and a name without "|" share
    // one refusal text, which repeats the full name asked for.
    const Case cases[] = {
        {"plugin:fs|read_text_file", {{"path", file}}, "ok \"one\\r\\ntwo\\n\xef\xbf\xbd\"", "text, invalid bytes replaced"},
        {"plugin:fs|read_text_file_lines", {{"path", file}}, "ok [\"one\",\"two\",\"\xef\xbf\xbd\"]", "lines without their ends"},
        {"plugin:fs|read_file", {{"path", f.data + "/t.txt"}}, "ok [111,110,101,13,10,116,119,111,10,255]", "raw bytes"},
        {"plugin:fs|exists", {{"path", f.data + "/none"}}, "ok false", "exists inside"},
        {"plugin:fs|read_dir", {{"path", f.data}},
         "ok [{\"isDirectory\":false,\"isFile\":true,\"isSymlink\":false,\"name\":\"t.txt\"}]", "listing"},
        {"plugin:fs|exists", {{"path", "/etc/passwd"}}, "error Path /etc/passwd is outside the application's folders",
         "even existence is not told outside"},
        {"plugin:fs|read_file", json::object(), "error missing required key path", "a missing path"},
        {"plugin:fs|mkdir", {{"path", f.cache}}, "ok null", "an application folder may be created"},
        {"plugin:fs|mkdir", {{"path", f.cache + "/sub"}},
         "error Creating " + f.cache + "/sub is not allowed: only the application's own folders can be created",
         "nothing inside it"},
        {"plugin:fs|write_text_file", {{"path", file}}, "error Plugin command plugin:fs|write_text_file is not allowed",
         "writes are not granted"},
        {"plugin:fs|stat", {{"path", file}}, "error Plugin command plugin:fs|stat is not allowed", "nor metadata"},
        {"plugin:shell|open", json::object(), "error Plugin command plugin:shell|open is not allowed", "an unknown plug-in"},
        {"plugin:fs", json::object(), "error Plugin command plugin:fs is not allowed", "a name without a function"},
        {"plugin:window|set_title", json::object(), "error Plugin command plugin:window|set_title is not allowed",
         "window setters are not granted"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(shell.call_plugin(c.name, c.args)), c.outcome) << c.why;
    // The replies alone do not show what happened on disk, so the created folder and the refused
    // one are both looked up.
    EXPECT_TRUE(fs::is_directory(f.cache));
    EXPECT_FALSE(fs::exists(f.cache + "/sub"));
}

// The two error texts tell the cases apart: the first is the refusal, the second comes from the
// search for the window, which is reached only once the call is granted. No plug-in is added, as
// the window one is the shell's own.
TEST(ShellWindowPlugin, OnlyAGoldenRunMayCloseTheWindow) {
    PrivateHome home;
    struct Case { const char* golden_mode; std::string outcome; const char* why; };
    const Case cases[] = {
        {nullptr, "error Plugin command plugin:window|close is not allowed", "an ordinary start refuses the close"},
        // granted: here it only finds no window, as no window was built
        {"run", "error window not found: main", "a golden run is granted the close of its window"},
    };
    for (const auto& c : cases) {
        // Set before the shell exists and kept to the end of the turn, so it covers both build()
        // and the call. Each case gets a fresh runtime, app and shell, and no grant carries over.
        testing_support::ScopedEnv mode("TAVIK_GOLDEN_MODE", c.golden_mode);
        platform::Runtime runtime;
        platform::App app(runtime);
        Shell shell(app);
        ASSERT_TRUE(shell.build({.identity = {"Test", kId}}));
        EXPECT_EQ(outcome(shell.call_plugin("plugin:window|close", {{"label", "main"}})), c.outcome) << c.why;
    }
}

TEST(ShellNavigation, OnlyOurPagesLoad) {
    struct Case { const char* uri; bool by_user; NavigationVerdict verdict; const char* why; };
    const Case cases[] = {
        {"tavik://localhost/", false, NavigationVerdict::Allow, "the entry document"},
        {"tavik://localhost/zevuzoreduz/12?x=1", false, NavigationVerdict::Allow, "a route"},
        {"TAVIK://LOCALHOST/", false, NavigationVerdict::Allow, "scheme and host are case-insensitive"},
        {"tavik://localhost.example.com/", false, NavigationVerdict::Block, "a host that only starts alike"},
        {"tavik://localhost@evil/", false, NavigationVerdict::Block, "user info tricks"},
        {"tavik://other/", false, NavigationVerdict::Block, "another host of our scheme"},
        {"https://example.com/help", true, NavigationVerdict::OpenInBrowser, "a followed web link goes to the browser"},
        {"http://example.com/", true, NavigationVerdict::OpenInBrowser, "plain http too"},
        {"https://example.com/", false, NavigationVerdict::Block, "a script's own navigation is just blocked"},
        {"file:///etc/passwd", true, NavigationVerdict::Block, "local files never load"},
        {"data:text/html,<p>x", true, NavigationVerdict::Block, "nor data documents"},
        {"about:srcdoc", false, NavigationVerdict::Block, "nor inline frames"},
        {"javascript:alert(1)", true, NavigationVerdict::Block, "nor script URLs"},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.by_user), c.verdict) << c.why;
}

TEST(ShellBridge, ReplyEnvelope) {
    struct Case { Result<platform::ordered_json> result; const char* text; const char* why; };
    // The default json type would sort these members to duration, filename, id, status; the
    // ordered type keeps them as assigned. The null duration must stay in the text as well, not be
    // dropped.
    platform::ordered_json record = platform::ordered_json::object();
    record["id"] = "t1";
    record["filename"] = "hearing.mp3";
    record["status"] = "COMPLETED";
    record["duration"] = nullptr;
    // The "ok" member decides whether "value" or "error" follows, so a null value remains distinct
    // from a failure. The library's dump throws on the byte 0xff by default; here it must come out
    // as U+FFFD, three bytes in UTF-8.
    const Case cases[] = {
        {platform::ordered_json(true), R"({"ok":true,"value":true})", "a value"},
        {platform::ordered_json(nullptr), R"({"ok":true,"value":null})", "null is a value too"},
        {fail("Command Get_recipe not found"), R"({"ok":false,"error":"Command Get_recipe not found"})",
         "a rejection carries the plain text"},
        {platform::ordered_json("\xff"), "{\"ok\":true,\"value\":\"\xef\xbf\xbd\"}", "invalid UTF-8 is replaced, never thrown on"},
        {record, R"({"ok":true,"value":{"id":"t1","filename":"hearing.mp3","status":"COMPLETED","duration":null}})",
         "a record's members stay in their declared order, not sorted"},
    };
    // Compared as text, not as parsed JSON, because parsing into the default type would hide a
    // change in member order.
    for (const auto& c : cases) EXPECT_EQ(reply_envelope(c.result), c.text) << c.why;
}
