/*
 * Prepares joins and checks their results. A join picks its folder, probes its inputs for format
 * and measured length, and uses share_one_format to learn whether their packets can be chained as
 * they are; concat_filter_graph describes the decoding way. Afterwards check_joined_duration
 * compares the output with the lengths gathered by the probe, so the same input list must be kept
 * until then.
 */
#include "audio/join_inputs.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "jobs/ffprobe.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "store/paths.hpp"

namespace audio {
namespace fs = std::filesystem;

fs::path JoinFolder::list_dir() const { return for_transcript ? dir : fs::temp_directory_path(); }

Result<JoinFolder> join_folder(const std::optional<std::string>& transcript_id, const char* temp_prefix) {
    // The id is trimmed before it is used for the folder, so a padded id reaches the same folder
    // as a plain one.
    const std::string id = transcript_id ? std::string(platform::trim_white_space(*transcript_id)) : std::string();
    std::error_code ec;
    if (!id.empty()) {
        fs::path joined = fs::path(TRY(store::get_transcript_dir(id))) / "joined";
        fs::create_directories(joined, ec);
        if (ec) return fail("Failed to create joined dir: " + platform::io_error_message(ec));
        return JoinFolder{joined, "merged_", true};
    }
    fs::path outputs = fs::temp_directory_path() / "tavik_outputs";
    fs::create_directories(outputs, ec);
    if (ec) return fail("Failed to create outputs dir: " + platform::io_error_message(ec));
    return JoinFolder{outputs, temp_prefix, false};
}

// Stops at the first bad input and returns no partial list, so a caller that gets a list has one
// entry per path, in the same order.
Result<std::vector<JoinInput>> probe_join_inputs(jobs::FfmpegGate& gate, const std::vector<std::string>& paths) {
    std::vector<JoinInput> inputs;
    for (const auto& path : paths) {
        auto probe = jobs::ffprobe_audio_format(path);
        if (!probe) return fail("Cannot read join input: " + std::string(platform::trim_white_space(probe.error())));
        // Without a file name the builder applies no ".trm" rule: the channel count is the real one.
        auto format = jobs::audio_signature_from_probe(*probe, "");
        if (!format) return fail(fmt::format("Cannot read join input: {}: no audio stream", platform::lossy_utf8(path)));
        // Measured only after the format is known, so an input without audio fails before any
        // costly decoding.
        auto seconds = jobs::measured_audio_duration_sec(gate, path);
        if (!seconds)
            return fail(fmt::format("Cannot read join input: {}: its length cannot be measured: {}", platform::lossy_utf8(path),
                                    platform::trim_white_space(seconds.error())));
        inputs.push_back({path, *format, *seconds});
    }
    return inputs;
}

std::vector<std::string> input_paths(const std::vector<JoinInput>& inputs) {
    std::vector<std::string> paths;
    for (const auto& in : inputs) paths.push_back(in.path);
    return paths;
}

bool share_one_format(const std::vector<JoinInput>& inputs) {
    // For an empty list the test is never run, so front() is not touched and the answer is true.
    return std::all_of(inputs.begin(), inputs.end(), [&](const JoinInput& in) { return in.format == inputs.front().format; });
}

Status check_joined_duration(jobs::FfmpegGate& gate, const std::string& output, const std::vector<JoinInput>& inputs) {
    double expected = 0;
    for (const auto& in : inputs) expected += in.duration_sec;
    auto actual = jobs::measured_audio_duration_sec(gate, output);
    if (!actual)
        return fail("Join discarded: the joined audio cannot be read: " + std::string(platform::trim_white_space(actual.error())));
    double off = *actual - expected;
    // The allowance grows with the number of inputs. Two inputs of 60 s expect 120 s and allow 0.6
    // s: 119.5 s passes, while 119.2 s is refused as "0.80 s short".
    if (std::abs(off) <= kJoinToleranceSecPerInput * static_cast<double>(inputs.size())) return {};
    return fail(fmt::format("Join discarded: the joined audio lasts {:.2f} s but its inputs last {:.2f} s together ({:.2f} s {})",
                            *actual, expected, std::abs(off), off < 0 ? "short" : "long"));
}

// The chain text goes between the pads as it is, so chain_of must return filters without labels of
// their own. The labels are collected apart because concat has to name its inputs together, in
// playing order, after the chains that produce them.
std::string concat_filter_graph(std::size_t inputs, const std::function<std::string(std::size_t)>& chain_of) {
    std::string graph, labels;
    for (std::size_t i = 0; i < inputs; ++i) {
        graph += fmt::format("[{}:a]{}[a{}];", i, chain_of(i), i);
        labels += fmt::format("[a{}]", i);
    }
    return graph + fmt::format("{}concat=n={}:v=0:a=1[joined]", labels, inputs);
}
}  // namespace audio
