// The main thread answers an inline command at once even when the command sent just before it is
// slow: a store write while another process holds the store's write lock (it waits up to 5 s for
// it, off the main thread), and the listing of a folder of 200,000 files (on the blocking pool).
// Through `tavik-invoke --stdio`, which runs inline commands on its reading thread as the shell
// runs them on the main thread; each case is measured against an idle call of the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
