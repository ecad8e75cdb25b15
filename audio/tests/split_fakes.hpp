#pragma once
// Stand-ins for ffmpeg and ffprobe in channel-split tests: every run is logged, outputs are
// created empty (also when the run fails), and volumedetect reports the levels the test chose per channel file.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"

namespace audio_testing {
struct FakeLevel {
    std::optional<std::string> mean_db;  // printed as reported; nothing printed (and exit 1) when absent
};

struct FakeFfmpeg {
    std::vector<FakeLevel> levels;  // for ch1.mp3, ch2.mp3, ...
    bool remix_succeeds = true;
    bool split_succeeds = true;
};

// Installs "ffmpeg" into `programs`; its runs are appended, one line of arguments each, to `log`.
inline void install_fake_ffmpeg(testing_support::FakePrograms& programs, const std::string& log, const FakeFfmpeg& fake) {
    std::string levels;
    for (std::size_t i = 0; i < fake.levels.size(); ++i) {
        const auto& l = fake.levels[i];
        levels += "      */ch" + std::to_string(i + 1) + ".mp3) ";
        levels += l.mean_db ? "printf '[Parsed_volumedetect_0] mean_volume: " + *l.mean_db +
                                  " dB\\n[Parsed_volumedetect_0] max_volume: -1.5 dB\\n' >&2; exit 0;;\n"
                            : std::string("exit 1;;\n");
    }
    programs.add("ffmpeg", "echo \"$*\" >> '" + log + "'\n"
                           "case \"$*\" in *volumedetect*)\n"
                           "  case \"$2\" in\n" + levels + "  esac\n"
                           "  exit 0;;\n"
                           "esac\n"
                           "for a; do case \"$a\" in */ch*.mp3|*/all_mix*.mp3) : > \"$a\";; esac; done\n"
                           "case \"$*\" in\n"
                           "  *amix=inputs*) " + (fake.remix_succeeds ? "exit 0" : "exit 1") + ";;\n"
                           "  *) " + (fake.split_succeeds ? "exit 0" : "exit 1") + ";;\n"
                           "esac");
}

// Installs "ffprobe" answering `reply` for every file.
inline void install_fake_ffprobe(testing_support::FakePrograms& programs, const platform::json& reply) {
    programs.add("ffprobe", "printf '%s\\n' '" + reply.dump() + "'");
}

// ffprobe's reply for one audio stream.
inline platform::json probe_reply(const platform::json& channels, const platform::json& duration,
                                  const platform::json& layout = "") {
    platform::json stream{{"index", 0}, {"codec_type", "audio"}, {"channels", channels}};
    if (!layout.is_null()) stream["channel_layout"] = layout;
    return {{"streams", {stream}}, {"format", {{"duration", duration}}}};
}
}  // namespace audio_testing
