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
#include "tests/support/stdio_latency_driver.hpp"

namespace fs = std::filesystem;
using platform::json;
using store_fixtures::set_raw;
using store_fixtures::sql_text;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// The read alone (after a first one that creates the store), then the playback request and the
// read right behind it. Prints the order of the replies and the times.
const char* kCases = R"PY(
transcript = sys.argv[2]
send(0, "list_saved_recipes", {}); replies({0})  # the first command creates the store: no idle figure
idle = idle_read(1)
got = behind(2, "ensure_tavik_package_playback", {"transcriptId": transcript})
p.stdin.close(); p.wait()
assert got["slow_ok"], got
print(json.dumps({"order": got["order"], "idle": idle, "queued": got["queued"], "playback": got["slow"]}))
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

    write_file(dir.path() + "/driver.py", std::string(testing_support::kStdioLatencyDriver) + kCases);
    auto out = command_output(fmt::format("python3 '{}/driver.py' '{}' four", dir.path(), testing_support::build_path("core/tavik-invoke")));
    ASSERT_TRUE(out);
    const json timing = json::parse(*out);
    std::printf("[ playback request ] idle read %.4f s, read behind the request %.4f s (%.1fx), request %.3f s\n",
                timing["idle"].get<double>(), timing["queued"].get<double>(),
                timing["queued"].get<double>() / std::max(timing["idle"].get<double>(), 1e-6), timing["playback"].get<double>());
    EXPECT_EQ(timing["order"], json::array({3, 2})) << "the read was answered after the extraction: " << timing.dump();
    EXPECT_TRUE(fs::exists(dir.path() + "/.ch1_tavik_assets/ch04.flac")) << "and the request did extract";
}
