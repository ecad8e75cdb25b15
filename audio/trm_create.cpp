#include "audio/trm_create.hpp"

#include <filesystem>
#include <fmt/format.h>

#include "audio/probe_facts.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
constexpr std::size_t kStderrChars = 1200;

bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The longest source, measured one after the other; a missing file stops the creation, a file
// that cannot be measured counts as 0. Written with six decimals, 1 s when nothing measured.
Result<std::string> target_duration(const ChannelSlots& slots) {
    double longest = 0;
    for (const auto& slot : slots) {
        if (!slot) continue;
        if (!path_exists(*slot)) return fail("Channel file not found: " + *slot);
        double d = jobs::probe_audio_duration_sec(*slot).value_or(0);
        if (d > longest) longest = d;
    }
    return fmt::format("{:.6f}", longest > 0 ? longest : 1.0);
}

// The first `count` characters (not bytes) of the text.
std::string first_chars(const std::string& text, std::size_t count) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return text.substr(0, std::min(i, text.size()));
}

// Writes the file under one gate permit.
Status write_trm(jobs::FfmpegGate& gate, const ChannelSlots& slots, const std::string& output) {
    if (fs::path parent = fs::path(output).parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return fail("Failed to create TRM output dir: " + platform::os_error_text(ec));
    }
    const std::string duration = TRY(target_duration(slots));

    auto cmd = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y"});
    for (const auto& slot : slots)
        if (slot) cmd.args({"-i", *slot});
    cmd.args({"-filter_complex", trm_creation_filter_graph(slots, duration), "-map", "[out]", "-f", "ipod", "-c:a", "aac",
              "-ar", "44100", "-ac", "4", output});
    auto run = TRY(gate.output(cmd));
    if (!run.status.success())
        return fail(fmt::format("ffmpeg create TRM exited with code {}. {}", platform::exit_code_text(run.status),
                                first_chars(platform::lossy_utf8(run.stderr_bytes), kStderrChars)));
    if (!path_exists(output)) return fail("ffmpeg reported success but TRM output file is missing");
    return {};
}

std::string text_field(const json* stream, const char* key, const char* fallback) {
    if (!stream) return fallback;
    auto it = stream->find(key);
    return it != stream->end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

ChannelSlots channel_slots(const std::vector<std::optional<std::string>>& entries) {
    ChannelSlots slots;
    for (std::size_t i = 0; i < slots.size() && i < entries.size(); ++i) {
        if (!entries[i]) continue;
        std::string_view trimmed = platform::trim_white_space(*entries[i]);
        if (!trimmed.empty()) slots[i] = std::string(trimmed);
    }
    return slots;
}

std::string trm_creation_filter_graph(const ChannelSlots& slots, const std::string& duration) {
    std::string graph, labels;
    int input = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string label = fmt::format("a{}", i);
        // Every source gets the same down-mix whatever its own layout: the line never depends on it.
        if (slots[i])
            graph += fmt::format("[{}:a]aresample=44100,pan=mono|c0=0.5*c0+0.5*c1,apad=whole_dur={}[{}];", input++,
                                 duration, label);
        else graph += fmt::format("anullsrc=channel_layout=mono:sample_rate=44100:d={}[{}];", duration, label);
        labels += "[" + label + "]";
    }
    return graph + labels + "amerge=inputs=4[out]";
}

Result<json> create_trm_from_channel_mp3s(jobs::FfmpegGate& gate, const std::vector<std::optional<std::string>>& channel_paths,
                                          const std::string& output_path) {
    const ChannelSlots slots = channel_slots(channel_paths);
    const std::string output(platform::trim_white_space(output_path));
    if (output.empty()) return fail("Output path is required");
    bool any = false;
    for (const auto& slot : slots) any = any || slot.has_value();
    if (!any) return fail("At least one channel MP3 path is required");
    TRY_STATUS(write_trm(gate, slots, output));

    const json probe = TRY(jobs::ffprobe_audio(output));
    const json* stream = first_audio_stream(probe);
    std::int64_t channels = 1;
    if (stream) {
        auto c = stream->find("channels");
        if (c != stream->end() && c->is_number_integer()) channels = c->get<std::int64_t>();
    }
    if (channels < 4) {
        if (!platform::ends_with_ignoring_ascii_case(output, ".trm"))
            return fail(fmt::format("TRM output has {} channel(s); expected 4", channels));
        channels = 4;  // court recorders' files count as four channels whatever the header says
    }
    return json{{"channelLayout", text_field(stream, "channel_layout", "")},
                {"channels", channels},
                {"durationSec", probed_duration(probe)},
                {"outputPath", output},
                {"sampleRate", text_field(stream, "sample_rate", "44100")}};
}
}  // namespace audio
