#include "audio/trm_create.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "audio/probe_facts.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/os_error.hpp"
#include "platform/number_text.hpp"
#include "platform/partial_file.hpp"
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

constexpr double kShortfallSec = 0.5;

// What the creation needs to know of its sources: the longest one's length, and each one's channel
// count, from which its down-mix is chosen.
struct SourceFacts {
    double longest = 0;
    SlotChannels channels{};
};

// Measures the sources one after the other; a missing file stops the creation, a file that cannot
// be measured counts as 0 s (1 s when nothing measured) and as two channels. Lengths are measured,
// not read from ffprobe's estimate: the new file ends, and is checked, where the longest source ends.
Result<SourceFacts> measure_sources(jobs::FfmpegGate& gate, const ChannelSlots& slots) {
    SourceFacts facts;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        if (!path_exists(*slots[i])) return fail("Channel file not found: " + *slots[i]);
        double d = jobs::measured_audio_duration_sec(gate, *slots[i]).value_or(0);
        if (d > facts.longest) facts.longest = d;
        facts.channels[i] = 2;
        if (auto probe = jobs::ffprobe_audio(*slots[i]))
            if (const json* stream = first_audio_stream(*probe))
                if (auto channels = TRY(probed_channels(*stream, *slots[i])))
                    facts.channels[i] = static_cast<int>(std::max<std::int64_t>(1, *channels));
    }
    if (!(facts.longest > 0)) facts.longest = 1.0;
    return facts;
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

std::string text_field(const json* stream, const char* key, const char* fallback) {
    if (!stream) return fallback;
    auto it = stream->find(key);
    return it != stream->end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The reply's facts of a written file, or why it is not a TRM recording of the sources. Court
// recorders' ".trm" files count as four channels whatever the header says; any other name must
// really hold four.
Result<json> check_written(const std::string& written, const std::string& output, double duration) {
    const json probe = TRY(jobs::ffprobe_audio(written));
    const json* stream = first_audio_stream(probe);
    if (!stream) return fail("TRM output holds no audio stream");
    std::int64_t channels = 1;
    auto c = stream->find("channels");
    if (c != stream->end() && c->is_number_integer()) channels = c->get<std::int64_t>();
    if (channels < 4) {
        if (!platform::ends_with_ignoring_ascii_case(output, ".trm"))
            return fail(fmt::format("TRM output has {} channel(s); expected 4", channels));
        channels = 4;
    }
    const double lasts = probed_duration(probe);
    if (lasts < duration - kShortfallSec)
        return fail(fmt::format("TRM output lasts {:.2f} s but its longest source lasts {:.2f} s", lasts, duration));
    return json{{"channelLayout", text_field(stream, "channel_layout", "")},
                {"channels", channels},
                {"durationSec", lasts},
                {"outputPath", output},
                {"sampleRate", text_field(stream, "sample_rate", "44100")}};
}

// Writes the file under one gate permit beside the output and moves it over the output only when
// it checks out, so that a failed run leaves a file that was there as it was.
Result<json> write_trm(jobs::FfmpegGate& gate, const ChannelSlots& slots, const std::string& output) {
    if (fs::path parent = fs::path(output).parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return fail("Failed to create TRM output dir: " + platform::os_error_text(ec));
    }
    const SourceFacts sources = TRY(measure_sources(gate, slots));
    const double duration = sources.longest;
    platform::PartialFile partial = platform::PartialFile::beside(fs::absolute(output));

    auto cmd = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y"});
    for (const auto& slot : slots)
        if (slot) cmd.args({"-i", *slot});
    cmd.args({"-filter_complex", trm_creation_filter_graph(slots, sources.channels, fmt::format("{:.6f}", duration)), "-map", "[out]", "-f",
              "ipod", "-c:a", "aac", "-ar", "44100", "-ac", "4", partial.path()});
    auto run = TRY(gate.output(cmd));
    if (!run.status.success())
        return fail(fmt::format("ffmpeg create TRM exited with code {}. {}", platform::exit_code_text(run.status),
                                first_chars(platform::lossy_utf8(run.stderr_bytes), kStderrChars)));
    if (!path_exists(partial.path())) return fail("ffmpeg reported success but TRM output file is missing");
    json reply = TRY(check_written(partial.path(), output, duration));
    TRY_STATUS(partial.publish_over(output));
    return reply;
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

std::string source_down_mix(int channels) {
    if (channels <= 1) return "c0";
    std::string mix;
    for (int c = 0; c < channels; ++c)
        mix += fmt::format("{}{}*c{}", c ? "+" : "", platform::shortest_decimal(1.0 / channels), c);
    return mix;
}

std::string trm_creation_filter_graph(const ChannelSlots& slots, const SlotChannels& channels, const std::string& duration) {
    std::string graph, labels;
    int input = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string label = fmt::format("a{}", i);
        if (slots[i])
            graph += fmt::format("[{}:a]aresample=44100,pan=mono|c0={},apad=whole_dur={}[{}];", input++,
                                 source_down_mix(channels[i]), duration, label);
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
    return write_trm(gate, slots, output);
}
}  // namespace audio
