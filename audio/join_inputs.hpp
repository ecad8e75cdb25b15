#pragma once
// What the two joins learn of their inputs before anything runs, and the check of a joined file
// against them: a join is reported only when its output holds every input in full.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/ffmpeg_gate.hpp"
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

// Where a join writes. A join for a transcript writes into the transcript's "joined" folder, so
// that what is stored as its playback outlives the temporary folder; the output is named
// "merged_…" there. Without one (blanks only count as none) it writes into "tavik_outputs" of the
// temporary folder under `temp_prefix`. "Failed to create joined dir: {}", "Failed to create
// outputs dir: {}", or the store's text when the transcript's folder cannot be made.
struct JoinFolder {
    std::filesystem::path dir;
    std::string name_prefix;
    bool for_transcript = false;
    // The folder of the join's concat list: the output's own for a transcript, so that nothing of
    // a transcript's join touches the temporary folder; the temporary folder otherwise.
    std::filesystem::path list_dir() const;
};
Result<JoinFolder> join_folder(const std::optional<std::string>& transcript_id, const char* temp_prefix);

// Probes every input in order. The first that ffprobe cannot read, that holds no audio or whose
// length cannot be measured fails the join before anything runs: "Cannot read join input: {why}".
// Lengths that ffprobe only estimates are measured by decoding (measured_audio_duration_sec).
Result<std::vector<JoinInput>> probe_join_inputs(jobs::FfmpegGate& gate, const std::vector<std::string>& paths);

// The inputs' paths, in order: what a concat list names, for the time limit of the run reading it.
std::vector<std::string> input_paths(const std::vector<JoinInput>& inputs);

// Whether every input has the first one's codec, sample rate and channel count, so that their
// packets can follow one another in a single stream without decoding.
bool share_one_format(const std::vector<JoinInput>& inputs);

// The joined file must last as long as its inputs together, within the tolerance per input.
// "Join discarded: the joined audio lasts {} s but its inputs last {} s together ({} s short|long)".
Status check_joined_duration(jobs::FfmpegGate& gate, const std::string& output, const std::vector<JoinInput>& inputs);

// The filter graph that decodes each input through chain_of(i) and joins them in order:
// "[0:a]{chain}[a0];[1:a]{chain}[a1];[a0][a1]concat=n=2:v=0:a=1[joined]".
std::string concat_filter_graph(std::size_t inputs, const std::function<std::string(std::size_t)>& chain_of);
}  // namespace audio
