#include "audio/convert.hpp"

#include <charconv>
#include <filesystem>
#include <fmt/format.h>

#include "jobs/ffmpeg_gate.hpp"
#include "jobs/ffprobe.hpp"
#include "platform/files.hpp"
#include "platform/number_text.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/process.hpp"
#include "platform/time.hpp"
#include "store/paths.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::json;

namespace {
struct SourceFacts {
    double duration = 0;
    std::int64_t size = 0;
    std::int32_t sample_rate = 44100;
    std::int32_t channels = 1;
    std::string codec = "unknown";
};

template <class Int>
std::optional<Int> parse_integer(const std::string& text) {
    Int v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// ffprobe's facts of the source; whatever it does not say keeps its default, and a probe that
// fails in any way is no failure of the conversion.
SourceFacts probe_source(const std::string& path) {
    SourceFacts facts;
    platform::Command probe = jobs::ffprobe_command(
        {"-v", "error", "-show_entries", "format=duration,size,bit_rate:stream=sample_rate,channels,codec_name", "-of",
         "json", path});
    auto run = probe.output();
    if (!run || !platform::is_valid_utf8(run->stdout_bytes)) return facts;
    auto doc = platform::parse_json(run->stdout_bytes);
    if (!doc || !doc->is_object()) return facts;
    if (auto f = doc->find("format"); f != doc->end() && f->is_object()) {
        if (auto d = f->find("duration"); d != f->end() && d->is_string())
            facts.duration = platform::parse_decimal(d->get<std::string>()).value_or(0);
        if (auto s = f->find("size"); s != f->end() && s->is_string())
            facts.size = parse_integer<std::int64_t>(s->get<std::string>()).value_or(0);
    }
    if (auto streams = doc->find("streams"); streams != doc->end() && streams->is_array() && !streams->empty()) {
        const json& first = (*streams)[0];
        if (!first.is_object()) return facts;
        if (auto r = first.find("sample_rate"); r != first.end() && r->is_string())
            facts.sample_rate = parse_integer<std::int32_t>(r->get<std::string>()).value_or(44100);
        if (auto c = first.find("channels"); c != first.end() && c->is_number_integer())
            facts.channels = c->get<std::int32_t>();
        if (auto c = first.find("codec_name"); c != first.end() && c->is_string()) facts.codec = c->get<std::string>();
    }
    return facts;
}

// Fade in over the first quarter second and out over the quarter second before the last 0.05 s.
// A source of 0.6 s or less, or of unknown length, is only faded in: a fade-out placed from its
// start would leave the rest of it silent.
std::string fade_filter(double duration) {
    std::string filter = "afade=t=in:st=0:d=0.25";
    if (duration > 0.6) filter += ",afade=t=out:st=" + platform::shortest_decimal(duration - 0.3) + ":d=0.25";
    return filter;
}

struct OutputFolder {
    fs::path dir;
    const char* default_stem;
};

Result<OutputFolder> output_folder(const std::optional<std::string>& transcript_id) {
    if (transcript_id) return OutputFolder{fs::path(TRY(store::get_transcript_dir(*transcript_id))) / "converted", "final"};
    fs::path outputs = fs::temp_directory_path() / "tavik_outputs";
    std::error_code ec;
    fs::create_directories(outputs, ec);
    if (ec) return fail("Failed to create temp dir: " + platform::io_error_message(ec));
    return OutputFolder{outputs, "output"};
}
}  // namespace

Result<json> convert_trm_to_mp3_impl(jobs::FfmpegGate& gate, const ConvertInput& input) {
    OutputFolder folder = TRY(output_folder(input.transcript_id));
    std::string stem = platform::usable_stem(input.path).value_or(folder.default_stem);
    // Written under a hidden name and given its own only when complete; two sources of one stem
    // converted within the same second get "…_1" rather than overwriting each other.
    platform::PartialFile partial(folder.dir, fmt::format("{}_{}", stem, platform::unix_seconds_now()), ".mp3");

    SourceFacts facts = probe_source(input.path);
    // The fade-out belongs at the end the source really has: ffprobe only estimates the length of
    // an MP3 without a Xing header, and a fade placed early leaves the rest of it silent.
    if (auto measured = jobs::measured_audio_duration_sec(gate, input.path)) facts.duration = *measured;
    auto status = TRY(gate.status(jobs::ffmpeg_command({"-y", "-i", input.path, "-af", fade_filter(facts.duration),
                                                        "-ar", "44100", "-ac", "1", "-c:a", "libmp3lame", "-q:a", "2",
                                                        partial.path()})));
    if (!status.success()) return fail("ffmpeg exited with code: " + platform::exit_code_text(status));
    std::error_code ec;
    auto size = fs::file_size(partial.path(), ec);
    if (ec) return fail("Failed to stat output file: " + platform::os_error_text(ec));
    const auto output = TRY(partial.publish_as_free_name());
    return json{{"file_path", platform::lossy_utf8(output)},
                {"file_size", size},
                {"metadata",
                 {{"channels", facts.channels},
                  {"codec", facts.codec},
                  {"duration", facts.duration},
                  {"original_file_size", facts.size},
                  {"sample_rate", facts.sample_rate}}}};
}
}  // namespace audio
