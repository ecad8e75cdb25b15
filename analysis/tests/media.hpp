#pragma once
// Small recordings made by ffmpeg inside a test folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"

namespace analysis_testing {
// Runs ffmpeg with `args` (after "-y") and answers the last argument, the output file.
inline std::string make_media(const std::vector<std::string>& args) {
    auto cmd = jobs::ffmpeg_command({"-nostdin", "-v", "error", "-y"});
    cmd.args(args);
    auto r = cmd.output();
    EXPECT_TRUE(r && r->status.success()) << (r ? r->stderr_bytes : r.error());
    return args.back();
}

// `seconds` of a lavfi source (default a 440 Hz tone at 1/8 of full scale) encoded with `codec_args`.
inline std::string make_tone(const std::string& out, double seconds, const std::vector<std::string>& codec_args = {},
                             const std::string& source = "") {
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  source.empty() ? "sine=f=440:r=44100:d=" + std::to_string(seconds) : source};
    args.insert(args.end(), codec_args.begin(), codec_args.end());
    args.push_back(out);
    return make_media(args);
}

// Overwrites `count` bytes in the middle of the file with a pattern no decoder accepts.
void damage_middle(const std::string& path, std::size_t count = 400);
}  // namespace analysis_testing
