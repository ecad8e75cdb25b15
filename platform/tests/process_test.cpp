#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>

#include "platform/child_scope.hpp"
#include "platform/process.hpp"
#include "platform/runtime.hpp"
#include "tests/support/test_env.hpp"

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

// A child with a time limit is stopped there, with its own children, by every way of running it;
// a tied child (started the way ffmpeg is) behaves like any other within its limit.
TEST(Process, TimeLimitStopsTheChildAndSaysSo) {
    using namespace std::chrono_literals;
    struct Case { bool tied; bool streamed; const char* script; bool finishes; };
    const Case cases[] = {
        {false, false, "echo ok", true},
        {true, false, "echo ok", true},
        {false, false, "echo started; sleep 30", false},
        {true, true, "sleep 30 & wait", false},  // the shell's own child holds the pipes too
        {true, false, "exec 1>&- 2>&-; sleep 30", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Command cmd("sh");  // found through PATH, also for the tied start
        cmd.args({"-c", c.script}).time_limit(300ms);
        if (c.tied) cmd.die_with_parent();
        const auto began = std::chrono::steady_clock::now();
        std::string streamed;
        auto r = c.streamed ? cmd.output_streamed([&](std::string_view b) { streamed += b; }) : cmd.output();
        EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
        if (c.finishes) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->stdout_bytes, "ok\n");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "sh did not finish within 1 s and was stopped");
        }
    }
    auto status = Command("sleep").args({"30"}).time_limit(200ms).status();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "sleep did not finish within 1 s and was stopped");
    auto missing = Command("no-such-program-here").die_with_parent().output();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// A tied child ends with the process that started it, however that process ends.
TEST(Process, TiedChildDiesWithItsParent) {
    char dir_template[] = "/tmp/tavik-tied-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string pid_file = std::string(dir_template) + "/pid";
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        (void)Command("sh").args({"-c", "echo $$ > '" + pid_file + ".tmp' && mv '" + pid_file + ".tmp' '" + pid_file +
                                             "' && exec sleep 30"})
            .die_with_parent()
            .output();
        ::_exit(0);
    }
    const int child = testing_support::read_pid_file(pid_file, std::chrono::seconds(5));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(testing_support::process_running(child));
    ::kill(parent, SIGKILL);  // no destructor, no handler: only the kernel can end the child now
    ::waitpid(parent, nullptr, 0);
    EXPECT_TRUE(testing_support::wait_until_ended(child, std::chrono::seconds(2)));
    std::remove(pid_file.c_str());
    ::rmdir(dir_template);
}

// The files an ffmpeg-like command names set its limit; a pipe or a device among them is refused.
TEST(Process, TimeLimitByFiles) {
    using namespace std::chrono_literals;
    char dir_template[] = "/tmp/tavik-limit-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string d = dir_template;
    const std::string big = d + "/big.wav", pipe = d + "/pipe.wav";
    ::close(::open(big.c_str(), O_WRONLY | O_CREAT, 0600));
    ::truncate(big.c_str(), 3 * 1024 * 1024);
    ::mkfifo(pipe.c_str(), 0600);
    const std::string list = d + "/list.txt";
    ::close(::open(list.c_str(), O_WRONLY | O_CREAT, 0600));
    struct Case { std::vector<std::string> args; std::vector<std::string> read; std::string result; };
    const Case cases[] = {
        {{"-i", big, "-f", "null", "-"}, {}, "13000"},               // 10 s plus 1 s for each of its 3 MiB
        {{"-i", big, "-i", big, d + "/out.mp3"}, {}, "16000"},       // every file counts; a new output does not
        {{"-i", d, "x"}, {}, "10000"},                                // a folder is no file to read
        {{"-i", pipe}, {}, pipe + " is not a regular file"},          // it would block ffmpeg's open for ever
        {{"-i", "/dev/zero"}, {}, "/dev/zero is not a regular file"},
        {{"-f", "concat", "-i", list, "out.mp3"}, {big, big}, "16000"},  // a concat list's inputs count, not the list
        {{"-f", "concat", "-i", list, "out.mp3"}, {pipe}, pipe + " is not a regular file"},
    };
    for (const auto& c : cases) {
        Command cmd("ffmpeg");
        cmd.args(c.args).reads(c.read).time_limit_by_files(10s, 1s);
        auto limit = cmd.limit_for_run();
        EXPECT_EQ(limit ? std::to_string((*limit)->count()) : limit.error(), c.result);
    }
    std::filesystem::remove_all(d);
}

// What a child prints is bounded: standard output is cut off past its limit and the run fails
// saying so; standard error keeps its end, where programs say what went wrong.
TEST(Process, CapturedOutputIsBounded) {
    auto flood = Command("/bin/sh").args({"-c", "head -c 80000000 /dev/zero; echo done >&2"}).output();
    ASSERT_FALSE(flood);
    EXPECT_EQ(flood.error(), "/bin/sh printed more than 64 MiB and was cut off");

    const auto tail = run_sh("head -c 140000000 /dev/zero >&2; echo 'the real complaint' >&2");
    EXPECT_LE(tail.stderr_bytes.size(), 2 * platform::kStderrKept);
    EXPECT_GE(tail.stderr_bytes.size(), platform::kStderrKept);
    EXPECT_TRUE(tail.stderr_bytes.ends_with("the real complaint\n"));
}

// Ending a scope ends its children with theirs, whatever thread started them, and later starts
// are refused; children outside the scope are not touched.
TEST(Process, EndingAScopeEndsItsChildren) {
    using namespace std::chrono_literals;
    testing_support::TempDir d;
    // The shell's own child writes its id (whole, by a rename) and sleeps; the shell waits for it.
    auto sleeper = [&](const char* name) {
        const std::string pid_file = d.path() + "/" + name;
        return Command("/bin/sh").args({"-c", "sleep 60 & echo $! > " + pid_file + ".new; mv " + pid_file + ".new " + pid_file + "; wait"});
    };
    platform::Runtime runtime;
    auto scope = std::make_shared<platform::ChildScope>();
    std::future<Result<platform::ProcessOutput>> inside, on_the_pool;
    inside = std::async(std::launch::async, [&, scope] {
        platform::ChildScope::Binding bound(scope);
        return sleeper("a").die_with_parent().output();
    });
    {
        platform::ChildScope::Binding bound(scope);
        on_the_pool = runtime.run_blocking([&] { return sleeper("b").output(); });
    }
    auto outside = std::async(std::launch::async, [] { return Command("/bin/sh").args({"-c", "sleep 0.5; echo kept"}).output(); });
    const int a = testing_support::read_pid_file(d.path() + "/a", 10s), b = testing_support::read_pid_file(d.path() + "/b", 10s);
    ASSERT_TRUE(a && b);
    scope->end_all();
    for (auto* run : {&inside, &on_the_pool}) {
        auto r = run->get();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->status.signal, SIGKILL);
    }
    EXPECT_TRUE(testing_support::wait_until_ended(a, 10s));
    EXPECT_TRUE(testing_support::wait_until_ended(b, 10s));
    EXPECT_EQ(outside.get()->stdout_bytes, "kept\n");

    platform::ChildScope::Binding bound(scope);
    auto refused = Command("/bin/true").output();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "/bin/true was not started: its work was given up");
}
