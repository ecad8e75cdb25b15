#include "audio/join_inputs.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "audio/probe_facts.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/text.hpp"

namespace audio {
Result<std::vector<JoinInput>> probe_join_inputs(const std::vector<std::string>& paths) {
    std::vector<JoinInput> inputs;
    for (const auto& path : paths) {
        auto probe = jobs::ffprobe_audio_format(path);
        if (!probe) return fail("Cannot read join input: " + std::string(platform::trim_white_space(probe.error())));
        // Without a file name the builder applies no ".trm" rule: the channel count is the real one.
        auto format = jobs::audio_signature_from_probe(*probe, "");
        if (!format) return fail(fmt::format("Cannot read join input: {}: no audio stream", platform::lossy_utf8(path)));
        double seconds = probed_duration(*probe);
        if (!(seconds > 0)) return fail(fmt::format("Cannot read join input: {}: its length is unknown", platform::lossy_utf8(path)));
        inputs.push_back({path, *format, seconds});
    }
    return inputs;
}

bool share_one_format(const std::vector<JoinInput>& inputs) {
    return std::all_of(inputs.begin(), inputs.end(), [&](const JoinInput& in) { return in.format == inputs.front().format; });
}

Status check_joined_duration(const std::string& output, const std::vector<JoinInput>& inputs) {
    double expected = 0;
    for (const auto& in : inputs) expected += in.duration_sec;
    auto actual = jobs::probe_audio_duration_sec(output);
    if (!actual)
        return fail("Join discarded: the joined audio cannot be read: " + std::string(platform::trim_white_space(actual.error())));
    double off = *actual - expected;
    if (std::abs(off) <= kJoinToleranceSecPerInput * static_cast<double>(inputs.size())) return {};
    return fail(fmt::format("Join discarded: the joined audio lasts {:.2f} s but its inputs last {:.2f} s together ({:.2f} s {})",
                            *actual, expected, std::abs(off), off < 0 ? "short" : "long"));
}

std::string concat_filter_graph(std::size_t inputs, const std::function<std::string(std::size_t)>& chain_of) {
    std::string graph, labels;
    for (std::size_t i = 0; i < inputs; ++i) {
        graph += fmt::format("[{}:a]{}[a{}];", i, chain_of(i), i);
        labels += fmt::format("[a{}]", i);
    }
    return graph + fmt::format("{}concat=n={}:v=0:a=1[joined]", labels, inputs);
}
}  // namespace audio
