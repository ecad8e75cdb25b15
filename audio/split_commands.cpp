/*
 * Connects three command names to the channel-split, persist and playback-repair functions. Each
 * handler reads its arguments from the Call, fetches the shared gate or job manager it needs from
 * the app's state, and passes on the outcome; register_split_commands enters the handlers in the
 * table.
 */
#include "audio/channel_split.hpp"
#include "audio/commands.hpp"
#include "audio/playback_repair.hpp"
#include "audio/split_persist.hpp"

namespace audio {
namespace {
using commands::Call;
using commands::json;

Result<json> split_audio_channels(const Call& call) {
    return split_audio_channels_impl(call.app, *call.app.state<jobs::FfmpegGate>(),
                                     {call.args.str("filePath"), call.args.opt_str("transcriptId"),
                                      call.args.opt_flag("skipPersist")});
}

Result<json> persist_trm_playback(const Call& call) {
    TRY_STATUS(persist_trm_playback_for_transcript(call.app, *call.app.state<jobs::JobManager>(),
                                                   call.args.str("transcriptId"), call.args.str("allMixPath"),
                                                   call.args.strings("channelPaths"), call.args.f64("duration")));
    // Persisting yields only success or failure, so a success is answered with null.
    return commands::ok_null();
}

// Answers Reply rather than json because the repair returns ordered JSON.
Result<commands::Reply> ensure_playback_assets(const Call& call) {
    return ensure_trm_playback_assets(call.app, *call.app.state<jobs::FfmpegGate>(), *call.app.state<jobs::JobManager>(),
                                      call.args.str("transcriptId"));
}
}  // namespace

void register_split_commands(commands::HandlerTable& table) {
    table.add("split_audio_channels", split_audio_channels);
    table.add("persist_trm_playback_for_transcript", persist_trm_playback);
    table.add("ensure_trm_playback_assets", ensure_playback_assets);
}
}  // namespace audio
