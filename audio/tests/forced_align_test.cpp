#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/forced_align.hpp"
#include "audio/tests/aligner_scripts.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/harness.hpp"

namespace fs = std::filesystem;
using namespace audio_testing;
using platform::json;
using testing_support::fixture;
using testing_support::ScopedEnv;
using audio::kMaxWordsJsonBytes;

namespace {
const json kWords = json::array({{{"word", "the"}}, {{"word", "court"}}, {{"word", "rises"}}});

// No extracted WAV left in the folder (the scripts' own folders lie there too).
bool no_wav_left(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("tavik_seg_")) return false;
    return true;
}

class AlignTest : public ::testing::Test {
protected:
    Result<json> align(const std::string& words = kWords.dump(), double start = 0.5, double end = 2.0) {
        return h.invoke("align_word_span", {{"audioPath", fixture("speech.wav")},
                                            {"startSec", start},
                                            {"endSec", end},
                                            {"wordsJson", words},
                                            {"channelIndex", nullptr}});
    }
    testing_support::PrivateTmpdir tmp;
    testing_support::Harness h;
};
}  // namespace

TEST_F(AlignTest, OneSpanPerWordAndTheWavIsDeleted) {
    AlignerScript script(kAligningScript);
    auto r = align();
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->is_array());
    ASSERT_EQ(r->size(), kWords.size());
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        EXPECT_EQ((*r)[i]["word"], kWords[i]["word"]);
        EXPECT_LT((*r)[i]["start"].get<double>(), (*r)[i]["end"].get<double>());
    }
    EXPECT_TRUE(no_wav_left(tmp.path())) << "the extracted WAV is removed once the script has run";
}

TEST_F(AlignTest, ScriptFailures) {
    struct Case { const char* script; std::string error; };
    const std::string not_json_error = "forced align JSON parse failed: " + platform::parse_json("no timings").error();
    const Case cases[] = {
        // A failing script: its standard error, as it printed it.
        {"import sys\nsys.stderr.write('model missing\\n')\nsys.exit(3)\n", "forced align exited with error: model missing\n"},
        // Exit 0 is not enough: the reply must be JSON.
        {"print('no timings')\n", not_json_error},
        // Invalid UTF-8 on standard error is replaced, not a failure of its own.
        {"import sys\nsys.stderr.buffer.write(b'bad \\xff byte')\nsys.exit(1)\n", "forced align exited with error: bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        AlignerScript script(c.script);
        auto r = align();
        ASSERT_FALSE(r) << c.script;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(no_wav_left(tmp.path())) << "WAV removed after a failed run too";
    }
}

TEST_F(AlignTest, RefusalsBeforeTheScriptRuns) {
    const std::string missing = tmp.path() + "/none/forced_align.py";
    struct Case { std::string script_env; std::string python; std::string words; double end; std::string error; };
    const std::string too_long(kMaxWordsJsonBytes + 1, ' ');
    const Case cases[] = {
        // The configured file is missing and none is beside the sources.
        {missing, "python3", kWords.dump(), 2, "forced_align.py not found"},
        // One byte over the kernel's limit for one argument: refused before anything is cut or run.
        {"", "python3", too_long, 2,
         "forced align words JSON too long: 131072 bytes (at most 131071 bytes)"},
        // The extraction's own error passes through unchanged.
        {"", "python3", kWords.dump(), 0.5, "Invalid range"},
        // An interpreter that cannot be started (TAVIK_FORCED_ALIGN_PYTHON).
        {"", tmp.path() + "/no-python", kWords.dump(), 2,
         "forced align python failed: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        AlignerScript script(kAligningScript);
        std::optional<ScopedEnv> env;
        if (!c.script_env.empty()) env.emplace("TAVIK_FORCED_ALIGN_SCRIPT", c.script_env);
        ScopedEnv python("TAVIK_FORCED_ALIGN_PYTHON", c.python);
        auto r = align(c.words, 0.5, c.end);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(no_wav_left(tmp.path())) << c.error;
    }
}

TEST_F(AlignTest, LongestWordsTextReachesTheScriptWhole) {
    // The script answers the length of the words text it received.
    AlignerScript script("import sys\nargs = sys.argv[1:]\nprint(len(args[args.index('--words-json') + 1]))\n");
    std::string words = "[" + std::string(kMaxWordsJsonBytes - 2, ' ') + "]";
    auto r = align(words);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, kMaxWordsJsonBytes);
}

TEST_F(AlignTest, InterpreterFromTheEnvironment) {
    // A shell script run by /bin/sh: the interpreter is the setting's, not "python3".
    AlignerScript script("printf '[{\"start\": 0, \"end\": 1}]'\n", "forced_align.sh");
    ScopedEnv python("TAVIK_FORCED_ALIGN_PYTHON", "/bin/sh");
    auto r = align();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json::parse(R"([{"start": 0, "end": 1}])"));
}

TEST(ForcedAlignerProbe, Answers) {
    using namespace std::chrono_literals;
    testing_support::TempDir dir;
    // The limit is short only where the probe hangs. A probe that answers ends the wait when it
    // exits, so those cases get a limit no loaded machine reaches: under load Python may take longer
    // to start than the window's own limit, and these cases prove the answer, not that limit.
    constexpr std::chrono::milliseconds kAnswered = 120s;
    struct Case { const char* script; bool present; std::chrono::milliseconds limit; bool answer; const char* proves; };
    const Case cases[] = {
        {"import sys\nsys.exit(0 if sys.argv[1:] == ['--probe'] else 5)\n", true, kAnswered, true,
         "probe exits 0 with the probe line"},
        {"import sys\nsys.exit(2)\n", true, kAnswered, false, "a failing probe"},
        {"import time\ntime.sleep(30)\n", true, 300ms, false, "a hanging probe is given up at the limit"},
        {"", false, audio::kProbeLimit, false, "no script anywhere"},
    };
    for (const auto& c : cases) {
        std::string path = dir.path() + "/forced_align.py";
        fs::remove(path);
        if (c.present) testing_support::write_file(path, c.script);
        ScopedEnv env("TAVIK_FORCED_ALIGN_SCRIPT", path);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(audio::probe_forced_aligner(c.limit), c.answer) << c.proves;
        // well short of the hanging script's 30 s, with room for a busy machine to spawn and reap it
        EXPECT_LT(std::chrono::steady_clock::now() - began, c.limit + 10s) << c.proves;
    }
}

TEST_F(AlignTest, ProbeCommand) {
    AlignerScript script("import sys\nsys.exit(0)\n");
    auto ok = h.invoke("probe_forced_aligner");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, true);
    ScopedEnv python("TAVIK_FORCED_ALIGN_PYTHON", tmp.path() + "/no-python");
    EXPECT_EQ(*h.invoke("probe_forced_aligner"), false) << "an interpreter that cannot start";
}

// The aligner ends with the application, however the application ends: killed mid-span, it leaves
// no aligner behind. (No harness here: the forked application runs on one thread.)
TEST(ForcedAligner, EndsWithTheApplication) {
    testing_support::PrivateTmpdir tmp;
    const std::string pid_file = tmp.path() + "/aligner.pid";
    AlignerScript script("import os, time\n"
                         "open('" + pid_file + ".tmp', 'w').write(str(os.getpid()))\n"
                         "os.rename('" + pid_file + ".tmp', '" + pid_file + "')\n"
                         "time.sleep(60)\n");
    const pid_t application = ::fork();
    ASSERT_GE(application, 0);
    if (application == 0) {
        (void)audio::align_word_span_impl(fixture("speech.wav"), 0.5, 2.0, kWords.dump(), std::nullopt);
        ::_exit(0);
    }
    const int aligner = testing_support::read_pid_file(pid_file, std::chrono::seconds(30));
    ASSERT_GT(aligner, 0);
    ::kill(application, SIGKILL);
    ::waitpid(application, nullptr, 0);
    EXPECT_TRUE(testing_support::wait_until_ended(aligner, std::chrono::seconds(5)));
    if (testing_support::process_running(aligner)) ::kill(aligner, SIGKILL);
}
