#pragma once
// The first lines of a Python driver that measures, through `tavik-invoke --stdio` (which runs
// inline commands on its reading thread as the shell runs them on the main thread), how soon an
// inline read is answered: alone (`idle_read`), and sent right behind a slow command (`behind`).
// The driver's first argument is the tool; what follows these lines is the test's own.
namespace testing_support {
inline constexpr const char* kStdioLatencyDriver = R"PY(
import json, subprocess, sys, time
p = subprocess.Popen([sys.argv[1], "--stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
def send(i, name, args):
    p.stdin.write(json.dumps({"id": i, "name": name, "args": args}) + "\n"); p.stdin.flush()
def replies(ids, on_reply=lambda i: None):
    got = {}
    while len(got) < len(ids):
        line = json.loads(p.stdout.readline())
        if line.get("id") in ids:
            got[line["id"]] = (time.monotonic(), line)
            on_reply(line["id"])
    return got
def idle_read(i):
    t0 = time.monotonic(); send(i, "list_saved_recipes", {})
    return replies({i})[i][0] - t0
# The slow command as `slow_id`, the read as the next id: the order of their replies and their times.
def behind(slow_id, slow, args, on_reply=lambda i: None):
    t0 = time.monotonic()
    send(slow_id, slow, args)
    send(slow_id + 1, "list_saved_recipes", {})
    got = replies({slow_id, slow_id + 1}, on_reply)
    return {"order": [i for i, _ in sorted(got.items(), key=lambda kv: kv[1][0])], "queued": got[slow_id + 1][0] - t0,
            "slow": got[slow_id][0] - t0, "slow_ok": got[slow_id][1]["ok"]}
)PY";
}  // namespace testing_support
