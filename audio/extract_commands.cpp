/*
 * Adapts the segment, alignment, TRM and gain functions to the command table: each handler reads
 * what arguments it needs by name, calls one implementation and hands back its result as JSON. The
 * handlers keep no state between calls; only the TRM creation reaches into the app, for the shared
 * ffmpeg gate. The three whose result is a path share one helper for the reply.
 */
#include <fmt/format.h>

#include "audio/channel_gain.hpp"
#include "audio/commands.hpp"
#include "audio/forced_align.hpp"
#include "audio/segment_extract.hpp"
#include "audio/trm_create.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"

namespace audio {
namespace {
using commands::Call;
using commands::json;

// Paths reach the interface as text: bytes that are not UTF-8 become U+FFFD.
Result<json> path_reply(Result<std::string> path) {
    // The error text goes on unchanged, and the path may be read only after this check.
    if (!path) return fail(path.error());
    return json(platform::lossy_utf8(*path));
}

Result<json> extract_segment(const Call& call) {
    return path_reply(extract_audio_segment(call.args.str("filePath"), call.args.f64("startSec"), call.args.f64("endSec"),
                                            call.args.opt_i32("channelIndex")));
}

Result<json> align_word_span(const Call& call) {
    const std::string audio_path = call.args.str("audioPath"), words = call.args.str("wordsJson");
    const double start = call.args.f64("startSec"), end = call.args.f64("endSec");
    // The log gets the word list's size in bytes, not the words themselves.
    platform::log::info(platform::log::tags::kAlign, fmt::format("align_word_span audio={} start={} end={} words_len={}", audio_path,
                                    platform::shortest_decimal(start), platform::shortest_decimal(end), words.size()));
    return align_word_span_impl(audio_path, start, end, words, call.args.opt_i32("channelIndex"));
}

Result<json> probe_aligner(const Call&) { return json(probe_forced_aligner()); }

Result<json> create_trm(const Call& call) {
    std::vector<std::optional<std::string>> paths;
    // An entry that is not a string keeps its place as an empty optional, so positions still match
    // channels: ["a.mp3", null, "c.mp3"] gives three entries with the second empty.
    for (const auto& entry : call.args.value("channelMp3Paths"))
        paths.push_back(entry.is_string() ? std::optional(entry.get<std::string>()) : std::nullopt);
    return create_trm_from_channel_mp3s(*call.app.state<jobs::FfmpegGate>(), paths, call.args.str("outputPath"));
}

Result<json> export_with_gain(const Call& call) {
    return path_reply(export_channel_with_gain(call.args.str("filePath"), call.args.i32("channelIndex"), call.args.f64("gain")));
}

Result<json> remix_with_boosts(const Call& call) {
    return path_reply(remix_with_channel_boosts(call.args.str("filePath"), call.args.value("boosts").get<std::vector<double>>()));
}
}  // namespace

void register_extract_commands(commands::HandlerTable& table) {
    table.add("extract_audio_segment", extract_segment);
    table.add("align_word_span", align_word_span);
    table.add("probe_forced_aligner", probe_aligner);
    table.add("create_trm_from_channel_mp3s", create_trm);
    table.add("export_channel_with_gain", export_with_gain);
    table.add("remix_with_channel_boosts", remix_with_boosts);
}
}  // namespace audio
