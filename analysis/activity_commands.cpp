/*
 * Adapts two speech-activity commands to the scan functions: each handler reads its arguments from
 * the call, borrows the shared ffmpeg gate from the application state, runs the scan and turns its
 * result into a JSON reply, while a failed scan returns early through TRY.
 */
#include <fmt/format.h>

#include "analysis/activity_scan.hpp"
#include "analysis/commands.hpp"
#include "analysis/silence_detect.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"

namespace analysis {
namespace {
using commands::Call;
using commands::Reply;

// Handlers get a reference to the one gate in the state, so it must be registered there before a
// command runs.
jobs::FfmpegGate& gate_of(const Call& call) { return *call.app.state<jobs::FfmpegGate>(); }

Result<Reply> scan_speech_activity(const Call& call) {
    const std::string path = call.args.str("filePath");
    const auto channel = call.args.opt_i32("channelIndex");
    platform::log::info(platform::log::tags::kVad, fmt::format("scan_speech_activity file={} channel={}", path,
                                    channel ? std::to_string(*channel) : std::string("none")));
    return speech_activity_scan_json(TRY(scan_speech_activity_impl(path, channel, gate_of(call))));
}

Result<Reply> first_speech_start(const Call& call) {
    return first_speech_result_json(TRY(detect_first_speech_start(gate_of(call), call.args.str("filePath"))));
}
}  // namespace

void register_activity_commands(commands::HandlerTable& table) {
    table.add("scan_speech_activity", scan_speech_activity);
    table.add("detect_first_speech_start", first_speech_start);
}
}  // namespace analysis
