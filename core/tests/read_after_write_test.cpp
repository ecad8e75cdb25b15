// A command sent after another on the same bridge sees its effects: a read sent right behind the
// writes of what it reads, without waiting for their replies, answers what they wrote. Through
// `tavik-invoke --stdio` with the core's own replies, in rounds: a setting saved and read back, a
// list asked for after an imported row's title and word counts change, and a row loaded after its
// comparison text and match changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fmt/format.h>

#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/test_env.hpp"

using platform::json;
using testing_support::command_output;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_file;

namespace {
// Prints {kind: {"rounds": n, "stale": [what the stale reads answered]}}.
const char* kDriver = R"PY(
import json, subprocess, sys
p = subprocess.Popen([sys.argv[1], "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
next_id = [0]
def send(name, args):
    next_id[0] += 1
    p.stdin.write(json.dumps({"id": next_id[0], "name": name, "args": args}) + "\n"); p.stdin.flush()
    return next_id[0]
def replies(ids):
    got = {}
    while len(got) < len(ids):
        line = json.loads(p.stdout.readline())
        if line.get("id") in ids: got[line["id"]] = line
    return got
def answer(i):
    line = replies({i})[i]
    assert line["ok"], line
    return line["value"]

# Each round sends its writes and then its read, and only then collects the replies.
def rounds(n, writes, read, fresh):
    stale = []
    for r in range(n):
        ids = [send(name, args) for name, args in writes(r)]
        got = replies(set(ids + [send(*read)]))
        assert all(got[i]["ok"] for i in ids), got
        value = got[max(got)]["value"]
        if not fresh(r, value): stale.append(value)
    return {"rounds": n, "stale": stale}

out = {}
out["setting"] = rounds(200, lambda r: [("save_setting", {"key": "merrow.adminModeEnabled", "value": str(r % 2)})],
                        ("get_setting", {"key": "merrow.adminModeEnabled"}), lambda r, v: v == str(r % 2))

row = answer(send("process_audio_files", {"request": {"files": [sys.argv[2]], "metadata": {"knownSpeakers": []}}}))
def listed(r, rows):
    mine = [x for x in rows if x["id"] == row]
    return len(mine) == 1 and mine[0]["caseTitle"] == "Hearing %d" % r and mine[0]["wordCountFinal"] == r
out["list"] = rounds(60, lambda r: [("update_transcript_review_metadata", {"id": row, "caseTitle": "Hearing %d" % r}),
                                    ("update_transcript_word_counts", {"id": row, "initial": r, "finalCount": r})],
                     ("get_all_zevuzoreduz_summary_light", {}), listed)
out["row"] = rounds(100, lambda r: [("update_transcript_compare_text", {"id": row, "compareText": "said %d" % r}),
                                    ("update_transcript_match_percent", {"id": row, "matchPercent": "%d%%" % r})],
                    ("get_transcript", {"id": row}),
                    lambda r, v: v["compareText"] == "said %d" % r and v["matchPercent"] == "%d%%" % r)
p.stdin.close(); p.wait()
print(json.dumps(out))
)PY";
}  // namespace

TEST(ReadAfterWrite, AReadSentRightBehindWritesAnswersWhatTheyWrote) {
    TempHome home;
    TempDir dir;
    const std::string audio = dir.path() + "/hearing.wav";
    ASSERT_TRUE(command_output(fmt::format(
        "ffmpeg -v error -f lavfi -i 'sine=frequency=300:duration=1' -ac 2 '{}' && echo made", audio)));
    write_file(dir.path() + "/driver.py", kDriver);
    auto out = command_output(fmt::format("python3 '{}/driver.py' '{}' '{}'", dir.path(),
                                          testing_support::build_path("core/tavik-invoke"), audio));
    ASSERT_TRUE(out);
    const json result = json::parse(*out);
    for (const char* kind : {"setting", "list", "row"}) {
        const json& k = result[kind];
        std::printf("[ read after write ] %s: %zu stale reads in %d rounds\n", kind, k["stale"].size(), k["rounds"].get<int>());
        EXPECT_EQ(k["stale"].size(), 0u) << kind << ": the first stale read answered " << (k["stale"].empty() ? "" : k["stale"][0].dump());
    }
}
