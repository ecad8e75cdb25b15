#pragma once
// Stand-ins for the outside forced-alignment script: small programs written by the test.
#include <string>

#include "tests/support/fake_programs.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"

namespace audio_testing {
// A Python script that answers one span of 0.25 s per word sent, between blank lines, after
// checking that the WAV it was given exists; "--probe" exits 0.
inline constexpr const char* kAligningScript = R"(import json, os, sys
args = sys.argv[1:]
if args == ["--probe"]:
    sys.exit(0)
wav = args[args.index("--wav") + 1]
words = json.loads(args[args.index("--words-json") + 1])
if not os.path.isfile(wav):
    sys.exit("no wav at " + wav)
print()
print(json.dumps([{"start": i * 0.25, "end": i * 0.25 + 0.25, "word": w["word"]} for i, w in enumerate(words)]))
print()
)";

// Writes `body` as the script file in `dir` and points TAVIK_FORCED_ALIGN_SCRIPT at it.
class AlignerScript {
public:
    AlignerScript(const std::string& body, const std::string& name = "forced_align.py")
        : path_(dir_.path() + "/" + name), env_("TAVIK_FORCED_ALIGN_SCRIPT", path_) {
        testing_support::write_file(path_, body);
    }
    const std::string& path() const { return path_; }

private:
    testing_support::TempDir dir_;
    std::string path_;
    testing_support::ScopedEnv env_;
};
}  // namespace audio_testing
