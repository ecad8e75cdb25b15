#pragma once
// Stand-ins for ffmpeg and ffprobe in channel-split tests: every run is logged, outputs are
// created empty (also when the run fails), and the channel processes report the levels the test
// chose per channel.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "tests/support/fake_programs.hpp"

namespace audio_testing {
struct FakeLevel {
    std::optional<std::string> mean_db;  // printed as reported; nothing printed when absent
};

struct FakeFfmpeg {
    std::vector<FakeLevel> levels;  // for channel 1, 2, ...
    bool remix_succeeds = true;
    bool split_succeeds = true;
};

// Shell lines that print a reading of -20 dB for every level meter named in the run's arguments
// whose channel lies beyond the first `configured` ones (those print what the test chose).
inline std::string default_meter_readings(std::size_t configured) {
    return "for m in $(printf '%s' \"$*\" | grep -o 'volumedetect@ch[0-9]*' | sort -u); do [ \"${m#volumedetect@ch}\" -gt " +
           std::to_string(configured) +
           " ] && printf '[%s @ 0x1] mean_volume: -20.0 dB\\n[%s @ 0x1] max_volume: -1.5 dB\\n' \"$m\" \"$m\" >&2; done\n";
}

// Installs "ffmpeg" into `programs`; its runs are appended, one line of arguments each, to `log`.
// A channel process reports the chosen level of each channel it meters (nothing for a level left
// empty), and -20 dB for channels beyond the chosen ones.
inline void install_fake_ffmpeg(testing_support::FakePrograms& programs, const std::string& log, const FakeFfmpeg& fake) {
    std::string levels;
    for (std::size_t i = 0; i < fake.levels.size(); ++i) {
        const auto& l = fake.levels[i];
        if (!l.mean_db) continue;
        const std::string meter = "volumedetect@ch" + std::to_string(i + 1);
        levels += "case \"$*\" in *" + meter + ",*) printf '[" + meter + " @ 0x1] mean_volume: " + *l.mean_db + " dB\\n[" +
                  meter + " @ 0x1] max_volume: -1.5 dB\\n' >&2;; esac\n";
    }
    programs.add("ffmpeg", "echo \"$*\" >> '" + log + "'\n" + levels + default_meter_readings(fake.levels.size()) +
                           "for a; do case \"$a\" in */partial_*.mp3|*/all_mix*.mp3) : > \"$a\";; esac; done\n"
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
