#include <gtest/gtest.h>

#include "platform/process.hpp"

using platform::Command;

namespace {
platform::ProcessOutput run_sh(const std::string& script) {
    auto r = Command("/bin/sh").args({"-c", script}).output();
    EXPECT_TRUE(r) << r.error();
    return r.value_or(platform::ProcessOutput{});
}
}  // namespace

TEST(Process, StandardInputIsNullDevice) {
    // A child must never read the terminal: ffmpeg would take a typed "q" as "stop".
    auto out = run_sh("readlink /proc/self/fd/0; cat");
    EXPECT_EQ(out.stdout_bytes, "/dev/null\n");
    EXPECT_TRUE(out.status.success());
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
    // No shell in between: blanks, quotes and $() stay as they are, one argument each.
    auto r = Command("printf").args({"%s|", "a b", "it's", "$(echo x)", "", "-i"}).output();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->stdout_bytes, "a b|it's|$(echo x)||-i|");
}

TEST(Process, BothStreamsAreReadConcurrently) {
    // 1 MiB on each stream fills both pipe buffers: reading one after the other would deadlock.
    auto out = run_sh("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; head -c 10 /dev/zero >&2");
    EXPECT_EQ(out.stdout_bytes.size(), 1048576u);
    EXPECT_EQ(out.stderr_bytes.size(), 1048586u);
}

TEST(Process, ExitStatusAndSignal) {
    struct Case { const char* script; std::optional<int> code; std::optional<int> signal; const char* text; const char* status_text; };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt, "Some(0)", "exit status: 0"},   // success
        {"exit 3", 3, std::nullopt, "Some(3)", "exit status: 3"},   // a failure status is not an error of the run
        {"kill -9 $$", std::nullopt, 9, "None", "signal: 9"},       // ended by a signal: no exit code
    };
    for (const auto& c : cases) {
        auto out = run_sh(c.script);
        EXPECT_EQ(out.status.code, c.code) << c.script;
        EXPECT_EQ(out.status.signal, c.signal) << c.script;
        EXPECT_EQ(platform::exit_code_text(out.status), c.text) << c.script;
        EXPECT_EQ(platform::exit_status_text(out.status), c.status_text) << c.script;
    }
}

TEST(Process, StartFailuresCarryTheSystemText) {
    struct Case { const char* program; const char* error; };
    const Case cases[] = {
        {"tavik-no-such-program", "No such file or directory (os error 2)"},  // not on PATH
        {"/", "Permission denied (os error 13)"},                               // not a program
    };
    for (const auto& c : cases) {
        auto out = Command(c.program).output();
        ASSERT_FALSE(out) << c.program;
        EXPECT_EQ(out.error(), c.error);
        auto st = Command(c.program).status();
        ASSERT_FALSE(st) << c.program;
        EXPECT_EQ(st.error(), c.error);
    }
}

TEST(Process, StatusWaitsForTheChild) {
    auto st = Command("/bin/sh").args({"-c", "exit 7"}).status();
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(st->code, 7);
}

TEST(Process, BoundedWaitEndsAHangingChildAndItsChildren) {
    using namespace std::chrono_literals;
    struct Case { const char* script; std::chrono::milliseconds limit; bool finishes; const char* out; };
    const Case cases[] = {
        {"echo ok; echo err >&2; exit 2", 10s, true, "ok\n"},  // a quick child is answered as by output()
        {"echo started; sleep 30", 300ms, false, ""},          // the shell's own child holds the pipes: both killed
        {"exec 1>&- 2>&-; sleep 30", 300ms, false, ""},        // closed pipes but still running: killed at the limit
    };
    for (const auto& c : cases) {
        const auto began = std::chrono::steady_clock::now();
        auto r = Command("/bin/sh").args({"-c", c.script}).output_within(c.limit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_LT(std::chrono::steady_clock::now() - began, c.limit + 5s) << c.script;
        ASSERT_EQ(r->has_value(), c.finishes) << c.script;
        if (c.finishes) {
            EXPECT_EQ((*r)->stdout_bytes, c.out);
            EXPECT_EQ((*r)->stderr_bytes, "err\n");
            EXPECT_EQ((*r)->status.code, 2);
        }
    }
}
