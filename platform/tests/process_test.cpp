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
    struct Case { const char* script; std::optional<int> code; std::optional<int> signal; const char* text; };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt, "Some(0)"},   // success
        {"exit 3", 3, std::nullopt, "Some(3)"},   // a failure status is not an error of the run
        {"kill -9 $$", std::nullopt, 9, "None"},  // ended by a signal: no exit code
    };
    for (const auto& c : cases) {
        auto out = run_sh(c.script);
        EXPECT_EQ(out.status.code, c.code) << c.script;
        EXPECT_EQ(out.status.signal, c.signal) << c.script;
        EXPECT_EQ(platform::exit_code_text(out.status), c.text) << c.script;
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
