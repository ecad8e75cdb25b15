#pragma once
// Measurements of produced audio, by the real ffmpeg and ffprobe.
#include <string>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/ffmpeg_parsers.hpp"
#include "jobs/ffprobe.hpp"
#include "tests/support/fake_programs.hpp"

namespace audio_testing {
// Mean level in dB of one channel over the first `seconds` of the file.
inline double channel_mean_db(const std::string& path, int channel, double seconds) {
    auto run = jobs::ffmpeg_command({"-hide_banner", "-t", std::to_string(seconds), "-i", path, "-af",
                                     "pan=mono|c0=c" + std::to_string(channel) + ",volumedetect", "-f", "null", "-"})
                   .output();
    return run ? jobs::parse_volumedetect_value(run->stderr_bytes, "mean_volume") : 0.0;
}

// The first audio stream's channel count, or -1.
inline int channels_of(const std::string& path) {
    auto probe = jobs::ffprobe_audio(path);
    if (!probe) return -1;
    for (auto& s : (*probe)["streams"])
        if (s["codec_type"] == "audio") return s["channels"].get<int>();
    return -1;
}

// A stand-in ffmpeg that writes its arguments one a line to `args_file` and creates its output
// file (its last argument) empty.
inline void add_recording_ffmpeg(testing_support::FakePrograms& fakes, const std::string& args_file) {
    fakes.add("ffmpeg", "for a in \"$@\"; do echo \"$a\"; done > '" + args_file + "'; for a; do :; done; : > \"$a\"");
}

inline double duration_of(const std::string& path) { return jobs::probe_audio_duration_sec(path).value_or(-1); }
}  // namespace audio_testing
