// The window's playback request extracts a package's audio off the main thread: through
// `tavik-invoke --stdio`, which runs inline commands on its reading thread as the shell runs them
// on the main thread, an inline read (the saved recipes) sent right behind a playback request that has to extract a
// four-channel package is answered first, about as fast as the same read on an idle line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>

#include "package/document_sync.hpp"
#include "store/tests/fixtures.hpp"
#include "tests/support/fake_programs.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// Sends requests one line at a time and notes when each reply came: first the read alone (after a
// first one that creates the store), then the playback request and the read right behind it. Prints the order of the replies and the times.
const char* kDriver = R"PY(
import json, subprocess, sys, time
tool, transcript = sys.argv[1], sys.argv[2]
p = subprocess.Popen([tool, "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
def send(i, name, args):
    p.stdin.write(json.dumps({"id": i, "name": name, "args": args}) + "\n"); p.stdin.flush()
def replies(ids):
    got = {}
    while len(got) < len(ids):
        line = json.loads(p.stdout.readline())
        if line.get("id") in ids: got[line["id"]] = (time.monotonic(), line)
    return got
send(0, "list_saved_recipes", {}); replies({0})  # the first command creates the store: no idle figure
t0 = time.monotonic(); send(1, "list_saved_recipes", {}); idle = replies({1})[1][0] - t0
t0 = time.monotonic()
send(2, "ensure_tavik_package_playback", {"transcriptId": transcript})
send(3, "list_saved_recipes", {})
got = replies({2, 3})
p.stdin.close(); p.wait()
assert got[2][1]["ok"], got[2][1]
print(json.dumps({"order": [i for i, _ in sorted(got.items(), key=lambda kv: kv[1][0])], "idle": idle,
                  "queued": got[3][0] - t0, "playback": got[2][0] - t0}))
)PY";
}  // namespace

TEST(PlaybackRequest, AnInlineReadNeverWaitsForTheExtraction) {
    TempHome home;
    TempDir dir;
    std::vector<std::string> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back(fmt::format("{}/ch{}.wav", dir.path(), i));
        ASSERT_TRUE(command_output(fmt::format("ffmpeg -hide_banner -loglevel error -f lavfi -i anoisesrc=d=120:r=16000:seed={} '{}'",
                                               i, channels.back())));
    }
    store_fixtures::insert_transcript("four", "2026-01-01T00:00:00+00:00", "hearing.trm");
    set_raw("four", "source_file_path", sql_text(channels[0]));
    set_raw("four", "channel_files", sql_text(json{{"channelPaths", channels}}.dump()));
    ASSERT_TRUE(tavik_document::sync_tavik_document_for_transcript("four"));
    fs::remove_all(dir.path() + "/.ch1_tavik_assets");  // the playback request extracts it all again

    write_file(dir.path() + "/driver.py", kDriver);
    auto out = command_output(fmt::format("python3 '{}/driver.py' '{}' four", dir.path(), testing_support::build_path("core/tavik-invoke")));
    ASSERT_TRUE(out);
    const json timing = json::parse(*out);
    std::printf("[ playback request ] idle read %.4f s, read behind the request %.4f s (%.1fx), request %.3f s\n",
                timing["idle"].get<double>(), timing["queued"].get<double>(),
                timing["queued"].get<double>() / std::max(timing["idle"].get<double>(), 1e-6), timing["playback"].get<double>());
    EXPECT_EQ(timing["order"], json::array({3, 2})) << "the read was answered after the extraction: " << timing.dump();
    EXPECT_TRUE(fs::exists(dir.path() + "/.ch1_tavik_assets/ch04.flac")) << "and the request did extract";
}
