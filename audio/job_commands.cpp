// The job-queued twins of the ffmpeg-heavy audio commands: each answers a job id at once and runs
// the very operation of its direct twin as a recipe-step job, awaited with wait_for_job_result.
// In a golden run nothing is queued: the operation runs inside the call and its job is born done.
#include <functional>
#include <optional>

#include "audio/audio_concat.hpp"
#include "audio/channel_split.hpp"
#include "audio/commands.hpp"
#include "audio/forced_align.hpp"
#include "audio/segment.hpp"
#include "audio/trm_concat.hpp"
#include "platform/golden_mode.hpp"
#include "jobs/job_manager.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"

namespace audio {
namespace {
using commands::Call;
using commands::json;

// Progress set together with the stage when the job's task starts, before the operation itself
// runs. The job's code here reports nothing further, so this value stands unless something else
// changes it.
constexpr float kStagePct = 0.05f;
constexpr float kAlignStagePct = 0.1f;

// What queue() needs to run one operation either way. The golden members are read only in a golden
// run, and the stage and pct only reach a job that is really queued.
struct QueuedOperation {
    // Kept as a bare pointer and copied as such into the job, so the text must outlive the job;
    // the callers pass string literals.
    const char* stage;
    float pct;
    std::string owner;
    std::function<Result<json>()> run;  // holds what it needs; runs on the job's task
    // Logged before the operation runs; without a value nothing is logged.
    std::optional<std::string> golden_before;
    bool golden_logs_id = false;
};

// The job's owner: the trimmed transcript id, or "recipe" when there is none.
std::string owner_of(const std::optional<std::string>& transcript_id) {
    // A missing id and one of blanks only both give "recipe", while " t1 " gives "t1", so padding
    // does not split one transcript's jobs between two owners.
    if (!transcript_id) return "recipe";
    std::string trimmed(platform::trim_white_space(*transcript_id));
    return trimmed.empty() ? "recipe" : trimmed;
}

// Answers a job id in both modes, but failures travel differently. In a golden run a failed
// operation fails the call itself and no job is made; otherwise the caller already holds the id
// and the error becomes the outcome of the job's task.
Result<json> queue(const Call& call, QueuedOperation op) {
    auto& manager = *call.app.state<jobs::JobManager>();
    if (platform::is_golden_run()) {
        if (op.golden_before) platform::log::info(*op.golden_before);
        json reply = TRY(op.run());
        // The finished reply is moved into the job, so waiting on this id works as it does for a
        // queued one.
        std::string id = manager.spawn_precompleted(op.owner, jobs::JobKind::RecipeStep, std::move(reply));
        if (op.golden_logs_id)
            platform::log::info(std::string("[golden] ") + op.stage + "_via_job returning job_id=" + id);
        return json(id);
    }
    // Only the stage, the pct and the operation go into the task. It may still be running when
    // this call has returned, so it must not refer to op or call.
    return json(manager.spawn(op.owner, jobs::JobKind::RecipeStep,
                              [stage = op.stage, pct = op.pct, run = std::move(op.run)](jobs::JobHandle& job) {
                                  job.set_stage(stage, pct);
                                  return run();
                              }));
}

std::string golden_line(const char* operation) {
    return std::string("[golden] ffmpeg ") + operation + " (inline, no job queue)";
}

// The arguments are read here, on the calling side, and the lambda keeps its own copies of the
// gate handle and the input for the job's later run.
Result<json> split_via_job(const Call& call) {
    auto gate = call.app.state<jobs::FfmpegGate>();
    SplitInput input{call.args.str("filePath"), call.args.opt_str("transcriptId"), call.args.opt_flag("skipPersist")};
    std::string owner = owner_of(input.transcript_id);
    // A separate reference, so that the lambda captures the application and not the call, which
    // need not last as long as the job. The application must outlive the job.
    platform::App& app = call.app;
    return queue(call, {"split_audio_channels", kStagePct, std::move(owner),
                        [&app, gate, input] { return split_audio_channels_impl(app, *gate, input); },
                        golden_line("split_audio_channels"), true});
}

Result<json> concat_trm_via_job(const Call& call) {
    auto gate = call.app.state<jobs::FfmpegGate>();
    TrmConcatInput input{call.args.strings("filePaths"), call.args.opt_str("transcriptId")};
    std::string owner = owner_of(input.transcript_id);
    return queue(call, {"concatenate_trm_files", kStagePct, std::move(owner),
                        [gate, input] { return concatenate_trm_files_impl(*gate, input); },
                        golden_line("concatenate_trm_files")});
}

Result<json> concat_audio_via_job(const Call& call) {
    auto gate = call.app.state<jobs::FfmpegGate>();
    // Without "deleteSources" the flag is false: source files are given up only on an explicit
    // request.
    AudioConcatInput input{call.args.strings("filePaths"), call.args.opt_flag("deleteSources").value_or(false),
                           call.args.opt_str("transcriptId")};
    std::string owner = owner_of(input.transcript_id);
    return queue(call, {"concatenate_audio_files", kStagePct, std::move(owner),
                        [gate, input] { return concatenate_audio_files_impl(*gate, input); },
                        golden_line("concatenate_audio_files")});
}

Result<json> segment_via_job(const Call& call) {
    auto gate = call.app.state<jobs::FfmpegGate>();
    SegmentInput input{call.args.str("filePath"), call.args.opt_u32("segmentSeconds"), call.args.opt_str("transcriptId")};
    std::string owner = owner_of(input.transcript_id);
    // Built before input is copied into the lambda; it adds the path to the common golden line.
    std::string golden = golden_line("segment_audio_file") + " file=" + input.path;
    return queue(call, {"segment_audio_file", kStagePct, std::move(owner),
                        [gate, input] { return segment_audio_file_impl(*gate, input); }, std::move(golden)});
}

// Belongs to "recipe" at all times, as no transcript id is read. No gate is passed either, since
// align_word_span_impl takes none.
Result<json> align_via_job(const Call& call) {
    std::string audio_path = call.args.str("audioPath"), words = call.args.str("wordsJson");
    double start = call.args.f64("startSec"), end = call.args.f64("endSec");
    auto channel = call.args.opt_i32("channelIndex");
    // The capture by value copies both strings and the numbers, so the job does not depend on this
    // function's locals. With no golden line, a golden run aligns without announcing it.
    return queue(call, {"align_word_span", kAlignStagePct, "recipe",
                        [=] { return align_word_span_impl(audio_path, start, end, words, channel); }, std::nullopt});
}
}  // namespace

// Each name is that of the direct command with "_via_job" added.
void register_job_commands(commands::HandlerTable& table) {
    table.add("split_audio_channels_via_job", split_via_job);
    table.add("concatenate_trm_files_via_job", concat_trm_via_job);
    table.add("concatenate_audio_files_via_job", concat_audio_via_job);
    table.add("segment_audio_file_via_job", segment_via_job);
    table.add("align_word_span_via_job", align_via_job);
}
}  // namespace audio
