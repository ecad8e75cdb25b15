/*
 * Runs the outside aligner script in two ways: on a span cut from a recording, and as a quick
 * probe. An alignment first checks the script and the size of the words, then cuts the span to a
 * WAV, runs the script on it, deletes the WAV and parses what was printed. The probe takes the
 * same script and interpreter but needs no audio, and it turns each failure into a log line and
 * false.
 */
#include "audio/forced_align.hpp"

#include <filesystem>
#include <fmt/format.h>

#include "audio/script_interpreter.hpp"
#include "audio/segment_extract.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

namespace audio {
namespace fs = std::filesystem;

std::optional<std::string> forced_align_script_path() {
    return helper_script_path("TAVIK_FORCED_ALIGN_SCRIPT", "forced_align.py");
}

Result<platform::json> align_word_span_impl(const std::string& audio_path, double start_sec, double end_sec,
                                            const std::string& words_json, std::optional<std::int32_t> channel) {
    // The script and the length of the words are checked before the cut, so these failures cost no
    // extraction and leave no WAV behind.
    auto script = forced_align_script_path();
    if (!script) return fail("forced_align.py not found");
    const std::string python = speech_vad_python();
    // The words travel as one argument; the kernel refuses a longer one with an obscure error.
    if (words_json.size() > kMaxWordsJsonBytes)
        return fail(fmt::format("forced align words JSON too long: {} bytes (at most {} bytes)", words_json.size(),
                                kMaxWordsJsonBytes));

    std::string wav = TRY(extract_audio_segment(audio_path, start_sec, end_sec, channel));
    // Tied to the application as ffmpeg is: an aligner left running after a quit would go on
    // for a span nobody waits for.
    auto run = platform::Command(python).args({*script, "--wav", wav, "--words-json", words_json}).die_with_parent().output();
    // The cut goes before the run is judged, so the error returns below leave no WAV either. A
    // failed removal does not spoil a good alignment.
    std::error_code ignored;
    fs::remove(wav, ignored);
    if (!run) return fail("forced align python failed: " + run.error());
    if (!run->status.success()) return fail("forced align exited with error: " + platform::lossy_utf8(run->stderr_bytes));

    std::string text = platform::lossy_utf8(run->stdout_bytes);
    auto parsed = platform::parse_json(platform::trim_white_space(text));
    if (!parsed) return fail("forced align JSON parse failed: " + parsed.error());
    return parsed;
}

bool probe_forced_aligner(std::chrono::milliseconds limit) {
    auto script = forced_align_script_path();
    if (!script) {
        platform::log::warn(platform::log::tags::kAlign, "forced_align.py not found");
        return false;
    }
    // Taken from the same call as in align_word_span_impl, so the probe tries the interpreter that
    // a real alignment would use.
    const std::string python = speech_vad_python();
    auto run = platform::Command(python).args({*script, "--probe"}).output_within(limit);
    // The answer is unwrapped in layers: an error when the run failed, then an empty value when
    // the limit passed, and only then an exit status to judge.
    if (!run) {
        platform::log::warn(platform::log::tags::kAlign, "probe spawn failed: " + run.error());
        return false;
    }
    if (!*run) {
        platform::log::warn(platform::log::tags::kAlign, fmt::format("probe gave no answer within {} ms", limit.count()));
        return false;
    }
    const auto& out = **run;
    if (!out.status.success()) {
        platform::log::warn(platform::log::tags::kAlign, fmt::format("probe failed status={} stderr={}",
                                        platform::exit_status_text(out.status), platform::lossy_utf8(out.stderr_bytes)));
        return false;
    }
    platform::log::info(platform::log::tags::kAlign, fmt::format("probe OK python={} script={}", python, *script));
    return true;
}
}  // namespace audio
