/*
 * Runs one golden ffmpeg operation per call, inside the call or detached. The arguments are
 * decoded into a request, the operation table says whether its cmd detaches, and forceSync can
 * overrule that. A detached run answers an acknowledgement at once and delivers its outcome in an
 * event with the same id; otherwise the slimmed result is the reply.
 */
#include "golden/recipe_ffmpeg.hpp"

#include <chrono>
#include <fmt/format.h>

#include "golden/async_run.hpp"
#include "platform/golden_mode.hpp"
#include "golden/result_file.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/uuid.hpp"

namespace golden {
namespace {
// An absent key gives nullopt, but a present empty list stays a list, a difference the
// required-argument check relies on.
template <class T>
std::optional<T> opt_list(const commands::Args& args, std::string_view key) {
    if (!args.has(key)) return std::nullopt;
    return args.value(key).get<T>();
}

commands::Reply acknowledgement(const std::string& cmd, const std::string& id) {
    commands::Reply ack;
    ack["cmd"] = cmd;
    ack["goldenAsync"] = true;
    ack["goldenAsyncId"] = id;
    return ack;
}
}  // namespace

// Designated initialisers must keep the order in which the struct declares its fields.
GoldenFfmpegRequest golden_request_from_args(const commands::Args& args) {
    return {
        .cmd = args.str("cmd"),
        .file_path = args.opt_str("filePath"),
        .file_paths = opt_list<std::vector<std::string>>(args, "filePaths"),
        .transcript_id = args.opt_str("transcriptId"),
        .skip_persist = args.opt_flag("skipPersist"),
        .segment_seconds = args.opt_u32("segmentSeconds"),
        .delete_sources = args.opt_flag("deleteSources"),
        .channel_chunk_paths = opt_list<std::vector<std::vector<std::string>>>(args, "channelChunkPaths"),
        .channel_fallback_paths = opt_list<std::vector<std::string>>(args, "channelFallbackPaths"),
        .max_bins = args.opt_i64("maxBins"),
        .total_duration_sec = args.opt_f64("totalDurationSec"),
    };
}

Result<commands::Reply> golden_recipe_ffmpeg(const commands::Call& call) {
    if (!platform::is_golden_run()) return fail("golden_recipe_ffmpeg is only available in golden mode");
    const auto started = std::chrono::steady_clock::now();
    GoldenFfmpegRequest request = golden_request_from_args(call.args);
    // forceSync matters only for operations that detach; the two concatenations run inside the
    // call either way.
    const bool detached = runs_detached(request.cmd) && !call.args.opt_flag("forceSync").value_or(false);
    platform::log::info(platform::log::tags::kGolden, fmt::format("recipe_ffmpeg {} begin cmd={}", detached ? "async" : "sync", request.cmd));
    auto gate = call.app.state<jobs::FfmpegGate>();
    platform::App& app = call.app;

    if (detached) {
        const std::string id = platform::uuid_v4();
        // Copied because the request is moved away in the next statement, while the log line and
        // the acknowledgement still need the name.
        const std::string cmd = request.cmd;
        // The lambda copies gate but holds app by reference, so the app must outlive the detached
        // run.
        spawn_golden_async_run(app, id, std::move(request), started,
                               [&app, gate](const GoldenFfmpegRequest& r) { return run_golden_operation(app, *gate, r); });
        platform::log::info(platform::log::tags::kGolden, fmt::format("recipe_ffmpeg async dispatched cmd={} id={} duration_ms={}", cmd, id,
                                        golden_elapsed_ms(started)));
        return acknowledgement(cmd, id);
    }

    // A failure returns here, before the success line and golden_ffmpeg_finish.
    auto result = TRY(run_golden_operation(app, *gate, request));
    platform::log::info(platform::log::tags::kGolden, fmt::format("recipe_ffmpeg sync ok cmd={} duration_ms={}", request.cmd, golden_elapsed_ms(started)));
    return commands::Reply(golden_ffmpeg_finish(request.transcript_id, request.cmd, result));
}
}  // namespace golden
