#pragma once
// Measurements of produced audio, by the real ffmpeg and ffprobe.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// Every entry below `dir` whose name begins with `prefix` (all of them for ""), as paths relative to
// `dir`, sorted: what an operation left behind.
inline std::vector<std::string> folder_listing(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it); it.increment(ec))
        if (it->path().filename().string().starts_with(prefix))
            names.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the core left in a temporary folder: its names begin "tavik_", and ".tavik_" while partial.
// The tests' own folders ("tavik_test_…") are passed over.
inline std::vector<std::string> core_files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& prefix : {"tavik_", ".tavik_"})
        for (auto& name : folder_listing(dir, prefix))
            if (!name.starts_with("tavik_test_")) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The last line of a recorded argument list: the output an ffmpeg run was given.
inline std::string last_argument(const std::string& recorded) {
    std::string text = recorded;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

inline double duration_of(const std::string& path) { return jobs::probe_audio_duration_sec(path).value_or(-1); }
}  // namespace audio_testing
