#pragma once
// What the two joins learn of their inputs before anything runs, and the check of a joined file
// against them: a join is reported only when its output holds every input in full.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "jobs/trm_signature.hpp"
#include "platform/result.hpp"

namespace audio {
// How far a joined file's length may stray from the sum of its inputs', per input: encoder
// padding and container rounding stay well inside it; a dropped input or a part played at the
// wrong rate does not.
inline constexpr double kJoinToleranceSecPerInput = 0.3;

struct JoinInput {
    std::string path;
    jobs::TrmAudioSignature format;  // codec, sample rate and the real channel count
    double duration_sec = 0;
};

// Probes every input in order. The first that ffprobe cannot read, that holds no audio or whose
// length is unknown fails the join before anything runs: "Cannot read join input: {why}".
Result<std::vector<JoinInput>> probe_join_inputs(const std::vector<std::string>& paths);

// Whether every input has the first one's codec, sample rate and channel count, so that their
// packets can follow one another in a single stream without decoding.
bool share_one_format(const std::vector<JoinInput>& inputs);

// The joined file must last as long as its inputs together, within the tolerance per input.
// "Join discarded: the joined audio lasts {} s but its inputs last {} s together ({} s short|long)".
Status check_joined_duration(const std::string& output, const std::vector<JoinInput>& inputs);

// The filter graph that decodes each input through chain_of(i) and joins them in order:
// "[0:a]{chain}[a0];[1:a]{chain}[a1];[a0][a1]concat=n=2:v=0:a=1[joined]".
std::string concat_filter_graph(std::size_t inputs, const std::function<std::string(std::size_t)>& chain_of);
}  // namespace audio
