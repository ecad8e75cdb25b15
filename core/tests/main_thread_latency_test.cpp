// The main thread answers an inline command at once even when the command sent just before it is
// slow: a store write while another process holds the store's write lock (it waits up to 5 s for
// it, off the main thread), the listing of a folder of 200,000 files (on the blocking pool), each
// command that touches a user's folder while that folder answers as a stalled share does, and each
// inline read that has to make its table on a new data folder while another process holds the
// store's write lock.
// Through `tavik-invoke --stdio`, which runs inline commands on its reading thread as the shell
// runs them on the main thread; each case is measured against an idle call of the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <fmt/format.h>

#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/stdio_latency_driver.hpp"
#include "tests/support/test_env.hpp"

using platform::json;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// Prints, as one JSON object, the idle read's time and, for each case, the order of the two
// replies and their times: the inline read sent right behind the slow command, and that command.
const char* kCases = R"PY(
import os, sqlite3
folder = sys.argv[2]
send(0, "save_setting", {"key": "k", "value": "0"}); send(2, "list_saved_recipes", {}); replies({0, 2})  # the store's tables
idle = idle_read(1)

# Another process holds the write lock until the read behind the write is answered.
holder = sqlite3.connect(os.path.join(os.environ["HOME"], ".local/share/Kestrin/tavik.db"), isolation_level=None)
holder.execute("BEGIN IMMEDIATE")
locked = behind(10, "save_setting", {"key": "k", "value": "1"}, lambda i: i == 11 and holder.execute("ROLLBACK"))

for i in range(200000): open(os.path.join(folder, "f%06d.mp3" % i), "w").close()
listing = behind(20, "list_directory_entries", {"dirPath": folder})
p.stdin.close(); p.wait()
print(json.dumps({"idle": idle, "locked": locked, "listing": listing}))
)PY";
}  // namespace

TEST(MainThread, AnInlineCommandBehindASlowOneIsAnsweredAtOnce) {
    TempHome home;
    TempDir dir;
    write_file(dir.path() + "/driver.py", std::string(testing_support::kStdioLatencyDriver) + kCases);
    const std::string folder = dir.path() + "/many";
    ASSERT_TRUE(command_output("mkdir '" + folder + "'"));
    auto out = command_output(fmt::format("python3 '{}/driver.py' '{}' '{}'", dir.path(),
                                          testing_support::build_path("core/tavik-invoke"), folder));
    ASSERT_TRUE(out);
    const json timing = json::parse(*out);
    const double idle = timing["idle"].get<double>();
    struct Case {
        const char* name;
        int slow;  // the slow command's id; the read's is the next
    };
    for (const Case& k : {Case{"locked", 10}, Case{"listing", 20}}) {
        const char* name = k.name;
        const int slow = k.slow;
        const json& c = timing[name];
        std::printf("[ main thread ] %s: idle read %.4f s, read behind the slow command %.4f s (%.1fx), slow command %.3f s\n",
                    name, idle, c["queued"].get<double>(), c["queued"].get<double>() / std::max(idle, 1e-6),
                    c["slow"].get<double>());
        EXPECT_EQ(c["order"], json::array({slow + 1, slow})) << name << ": the read waited for the slow command " << c.dump();
        EXPECT_TRUE(c["slow_ok"].get<bool>()) << name;
    }
}

namespace {
// The commands that touch a user's folder, each sent on a folder whose every call takes 5 s; the
// folder answers at once from the moment the read behind it has been answered.
const char* kSlowFolderCases = R"PY(
import os
folder, release = sys.argv[2], sys.argv[3]
idle_read(0)  # the first read makes the table
idle = idle_read(1)
audio = os.path.join(folder, "hearing.mp3")
cases = [("get_file_size", {"filePath": audio}),
         ("probe_adjacent_tavik_data", {"paths": [os.path.join(folder, "other.mp3"), audio]}),
         ("read_tavik_data_file", {"audioPath": audio}),
         ("write_tavik_data_file", {"audioPath": audio, "jsonContent": "{}"}),
         ("delete_file", {"path": os.path.join(folder, "old.txt")})]
out = {"idle": idle}
for n, (name, args) in enumerate(cases):
    slow = 10 * (n + 1)
    out[name] = behind(slow, name, args, lambda i, slow=slow: i == slow + 1 and open(release, "w").close())
    out[name]["slow_id"] = slow
    os.remove(release)
p.stdin.close(); p.wait()
print(json.dumps(out))
)PY";
}  // namespace

TEST(MainThread, AnInlineCommandBehindOneOnAStalledFolderIsAnsweredAtOnce) {
    TempHome home;
    TempDir dir;
    const std::string folder = dir.path() + "/share";
    ASSERT_TRUE(command_output("mkdir '" + folder + "'"));
    write_file(folder + "/hearing.mp3", "not audio");
    write_file(folder + "/hearing.tavik.json", "{}");
    write_file(folder + "/old.txt", "x");
    write_file(dir.path() + "/driver.py", std::string(testing_support::kStdioLatencyDriver) + kSlowFolderCases);
    auto out = command_output(fmt::format(
        "env LD_PRELOAD='{}' TAVIK_SLOW_FOLDER='{}' TAVIK_SLOW_FOLDER_DELAY_MS=5000 TAVIK_SLOW_FOLDER_RELEASE='{}/released' "
        "python3 '{}/driver.py' '{}' '{}' '{}/released'",
        testing_support::build_path("tests/fakes/libtavik_slow_folder.so"), folder, dir.path(), dir.path(),
        testing_support::build_path("core/tavik-invoke"), folder, dir.path()));
    ASSERT_TRUE(out);
    const json timing = json::parse(*out);
    const double idle = timing["idle"].get<double>();
    for (const char* name : {"get_file_size", "probe_adjacent_tavik_data", "read_tavik_data_file", "write_tavik_data_file",
                             "delete_file"}) {
        const json& c = timing[name];
        const int slow = c["slow_id"].get<int>();
        std::printf("[ main thread ] %s on a stalled folder: idle read %.4f s, read behind it %.4f s (%.1fx)\n", name, idle,
                    c["queued"].get<double>(), c["queued"].get<double>() / std::max(idle, 1e-6));
        EXPECT_EQ(c["order"], json::array({slow + 1, slow})) << name << ": the read waited for the folder " << c.dump();
        EXPECT_TRUE(c["slow_ok"].get<bool>()) << name << " " << c.dump();
    }
}

namespace {
// On a new data folder that another process holds the write lock of, each inline read whose table
// is missing, with a command that never touches the store sent right behind it; the other process
// lets go once that command is answered.
const char* kNewFolderCases = R"PY(
import os, sqlite3
data = os.path.join(os.environ["HOME"], ".local/share/Kestrin")
os.makedirs(data)
holder = sqlite3.connect(os.path.join(data, "tavik.db"), isolation_level=None)
holder.execute("PRAGMA journal_mode=WAL")
cases = [("get_setting", {"key": "explorer.lastDirectory"}), ("list_saved_recipes", {}),
         ("get_waveform_peaks", {"transcriptId": "t"}), ("merrow_get_base_url", {})]
out = {}
for n, (name, args) in enumerate(cases):
    read = 10 * (n + 1)
    holder.execute("BEGIN IMMEDIATE")
    t0 = time.monotonic()
    send(read, name, args)
    send(read + 1, "probe_speech_vad", {})
    got = replies({read, read + 1}, lambda i, read=read: i == read + 1 and holder.execute("ROLLBACK"))
    out[name] = {"order": [i for i, _ in sorted(got.items(), key=lambda kv: kv[1][0])], "read": read,
                 "behind": got[read + 1][0] - t0, "reply": got[read][1]}
p.stdin.close(); p.wait()
print(json.dumps(out))
)PY";
}  // namespace

TEST(MainThread, AnInlineReadThatMakesItsTableDoesNotHoldTheMainThread) {
    TempHome home;
    TempDir dir;
    write_file(dir.path() + "/driver.py", std::string(testing_support::kStdioLatencyDriver) + kNewFolderCases);
    auto out = command_output(
        fmt::format("python3 '{}/driver.py' '{}'", dir.path(), testing_support::build_path("core/tavik-invoke")));
    ASSERT_TRUE(out);
    const json timing = json::parse(*out);
    struct Case {
        const char* name;
        std::optional<json> answer;  // what a table made empty answers
    };
    const Case cases[] = {{"get_setting", nullptr}, {"list_saved_recipes", json::array()}, {"get_waveform_peaks", nullptr},
                          {"merrow_get_base_url", std::nullopt}};  // the built-in address
    for (const Case& k : cases) {
        const json& c = timing[k.name];
        const int read = c["read"].get<int>();
        std::printf("[ main thread ] %s making its table under another's lock: the command behind it %.4f s\n", k.name,
                    c["behind"].get<double>());
        EXPECT_EQ(c["order"], json::array({read + 1, read})) << k.name << ": the main thread waited for the lock " << c.dump();
        EXPECT_TRUE(c["reply"]["ok"].get<bool>()) << k.name << " " << c.dump();
        if (k.answer) {
            EXPECT_EQ(c["reply"]["value"], *k.answer) << k.name;
        }
    }
}
