// Frame accuracy of the speech detector against known speech spans, beside that of silence
// detection on the same files, for clean speech and speech in room tone of every colour (white,
// pink, brown, pink low-passed at 400 Hz and 1 kHz like HVAC rumble, the 300-3400 Hz band of a
// phone) and with a steady tone. Run by hand: build/bench/tavik_speech_bench (needs espeak-ng,
// sox, ffmpeg). Then ten minutes of each room tone alone at -60 to -30 dBFS (the phone band as an
// 8 kHz file), where speech first begins in MP3s without a Xing header, and the speed and memory
// of scans of one- and three-hour recordings.
//
// Each fixture is four espeak-ng sentences, trimmed to their audible extent (|x| > -50 dBFS) and
// placed between silences of 1 to 4 s; the truth is those placements. Noise and tones are added
// at a fixed RMS level over the whole file. Accuracy counts 10 ms frames whose class (speech or
// not) agrees with the truth; "hit" is the share of true speech frames found, "false" the share
// of non-speech frames called speech. The noise is sox's repeatable draw (-R), so two runs print
// the same figures; a fixture with noise is scored over kDraws stretches of it and shows the
// median of each figure, so one lucky stretch does not decide a comparison.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/activity_scan.hpp"
#include "analysis/silence_detect.hpp"
#include "analysis/vad_signal.hpp"
#include "platform/process.hpp"

namespace {
namespace fs = std::filesystem;
using analysis::SpeechActivityScan;
using Spans = std::vector<std::pair<double, double>>;
constexpr double kRate = 16000;

void run(const std::string& program, std::initializer_list<std::string> args) {
    platform::Command c(program);
    c.args(args);
    auto out = c.output();
    if (!out || !out->status.success()) {
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(), out ? out->stderr_bytes.c_str() : out.error().c_str());
        std::exit(1);
    }
}

std::vector<float> read_wav(const std::string& path) {
    auto wav = analysis::speech_vad::decode_wav_mono(path, 1e6);
    if (!wav || !*wav || (*wav)->sample_rate != kRate) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return (*wav)->samples;
}

void write_wav(const std::string& path, const std::vector<float>& x, int rate = int(kRate)) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = std::uint32_t(x.size() * 2);
    out.write("RIFF", 4); u32(36 + bytes); out.write("WAVEfmt ", 8); u32(16); u16(1); u16(1);
    u32(std::uint32_t(rate)); u32(std::uint32_t(rate) * 2); u16(2); u16(16); out.write("data", 4); u32(bytes);
    for (float v : x) u16(std::uint16_t(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))));
}

std::vector<float> trimmed(std::vector<float> x) {
    std::size_t a = 0, b = x.size();
    while (a < b && std::fabs(x[a]) < 0.003f) ++a;
    while (b > a && std::fabs(x[b - 1]) < 0.003f) --b;
    return {x.begin() + std::ptrdiff_t(a), x.begin() + std::ptrdiff_t(b)};
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return std::sqrt(sum / double(x.size()));
}

struct Clean {
    std::vector<float> samples;
    Spans truth;
};

Clean build_clean(const fs::path& dir) {
    const char* lines[] = {"The witness entered the court room at nine.", "Please state your full name for the record.",
                           "The defendant pleads not guilty to the charge.", "We resume after the short recess."};
    const double gaps[] = {1.0, 4.0, 2.5, 3.0, 1.5};
    Clean clean;
    auto pad = [&](double seconds) { clean.samples.resize(clean.samples.size() + std::size_t(seconds * kRate), 0.0f); };
    for (int i = 0; i < 4; ++i) {
        pad(gaps[i]);
        auto raw = (dir / fmt::format("raw{}.wav", i)).string(), utt = (dir / fmt::format("utt{}.wav", i)).string();
        run("espeak-ng", {"-v", i % 2 ? "en-gb" : "en-us", "-s", "165", "-w", raw, lines[i]});
        run("sox", {"-V1", raw, "-r", "16000", "-b", "16", "-c", "1", utt});
        auto speech = trimmed(read_wav(utt));
        double start = double(clean.samples.size()) / kRate;
        clean.samples.insert(clean.samples.end(), speech.begin(), speech.end());
        clean.truth.emplace_back(start, double(clean.samples.size()) / kRate);
    }
    pad(gaps[4]);
    return clean;
}

// Noise stretches a fixture with noise is scored over; the median of each figure is shown.
constexpr int kDraws = 3;

// Room tone as sox makes it: a noise colour and the filter that shapes it.
struct Noise {
    const char* name;
    const char* colour;
    std::vector<std::string> filter;
};
const Noise kNoises[] = {
    {"white", "whitenoise", {}},
    {"pink", "pinknoise", {}},
    {"brown", "brownnoise", {}},
    {"pink below 400 Hz", "pinknoise", {"sinc", "-400"}},
    {"pink below 1 kHz", "pinknoise", {"sinc", "-1000"}},
    {"phone band", "pinknoise", {"sinc", "300-3400"}},
};
bool is_phone_band(const Noise& noise) { return std::string_view(noise.name) == "phone band"; }

// `n` samples of the noise: stretch `draw` of sox's repeatable draw, the same on every run.
std::vector<float> sox_noise(const fs::path& dir, const Noise& noise, std::size_t n, int draw = 0) {
    auto path = (dir / "noise.wav").string();
    const std::size_t stretch = (n / std::size_t(kRate) + 1) * std::size_t(kRate);
    platform::Command c("sox");
    c.args({"-V1", "-R", "-n", "-r", "16000", "-b", "16", "-c", "1", path, "synth",
            fmt::format("{}", double(stretch) * (draw + 1) / kRate), noise.colour, "vol", "0.5"});
    for (const auto& arg : noise.filter) c.arg(arg);
    auto out = c.output();
    if (!out || !out->status.success()) {
        std::fprintf(stderr, "sox failed: %s\n", out ? out->stderr_bytes.c_str() : out.error().c_str());
        std::exit(1);
    }
    auto x = read_wav(path);
    const auto from = x.begin() + std::ptrdiff_t(stretch * std::size_t(draw));
    return {from, from + std::ptrdiff_t(n)};
}

std::vector<float> tone(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = float(std::sin(2 * std::numbers::pi * 1000 * double(i) / kRate));
    return x;
}

// clean + extra scaled to `dbfs` RMS.
std::vector<float> mixed(const std::vector<float>& clean, const std::vector<float>& extra, double dbfs, bool keep_speech = true) {
    const double gain = std::pow(10, dbfs / 20) / rms(extra);
    std::vector<float> out(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) out[i] = (keep_speech ? clean[i] : 0.0f) + float(gain * extra[i]);
    return out;
}

bool inside(double t, const Spans& spans) {
    for (const auto& [a, b] : spans)
        if (t >= a && t < b) return true;
    return false;
}

Spans speech_of(const SpeechActivityScan& scan) {
    Spans s;
    for (const auto& seg : scan.speech_segments) s.emplace_back(seg.start, seg.end);
    return s;
}

struct Score {
    double accuracy = 0, hit = 0, false_alarm = 0;
};

Score score(const Spans& found, const Spans& truth, double duration) {
    std::size_t frames = std::size_t(duration / 0.01), agree = 0, speech = 0, hits = 0, other = 0, alarms = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        double t = (double(f) + 0.5) * 0.01;
        bool is = inside(t, truth), said = inside(t, found);
        agree += is == said;
        if (is) { ++speech; hits += said; } else { ++other; alarms += said; }
    }
    return {100.0 * double(agree) / double(frames), speech ? 100.0 * double(hits) / double(speech) : NAN,
            other ? 100.0 * double(alarms) / double(other) : 0.0};
}

// The median of each figure over the scores of a fixture's noise draws.
Score median(std::vector<Score> scores) {
    auto mid = [&](double Score::*field) {
        std::vector<double> v;
        for (const auto& s : scores) v.push_back(s.*field);
        if (std::isnan(v.front())) return v.front();  // no speech to hit in any draw
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {mid(&Score::accuracy), mid(&Score::hit), mid(&Score::false_alarm)};
}

// "-" where a fixture has no speech to hit.
std::string percent(double v) { return std::isnan(v) ? "-" : fmt::format("{:.1f}", v); }

struct Row {
    std::string name;
    Score detector, silence;
    std::string method;
};
}  // namespace

// A 16 kHz 16-bit WAV of `seconds`, the clean fixture repeated, written without holding it whole.
void write_long_wav(const std::string& path, const std::vector<float>& piece, double seconds) {
    const std::uint64_t frames = std::uint64_t(seconds * kRate);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = std::uint32_t(frames * 2);
    out.write("RIFF", 4); u32(36 + bytes); out.write("WAVEfmt ", 8); u32(16); u16(1); u16(1);
    u32(std::uint32_t(kRate)); u32(std::uint32_t(kRate) * 2); u16(2); u16(16); out.write("data", 4); u32(bytes);
    std::vector<std::int16_t> pcm(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) pcm[i] = std::int16_t(std::lround(std::clamp(piece[i], -1.0f, 1.0f) * 32767));
    for (std::uint64_t done = 0; done < frames;) {
        std::uint64_t n = std::min<std::uint64_t>(pcm.size(), frames - done);
        out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(n * 2));
        done += n;
    }
}

// The process's peak resident memory since the last reset, in MiB (Linux: VmHWM, reset through
// clear_refs).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_memory_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Scans of one- and three-hour recordings: the time and the memory, which must not grow with
// the length.
void long_scans(const fs::path& dir, jobs::FfmpegGate& gate, const std::vector<float>& piece) {
    std::printf("\nSpeech scan of long 16 kHz WAV files\n\n| length | wall s | x real time | peak memory MiB |\n|---|---|---|---|\n");
    for (double hours : {1.0, 3.0}) {
        auto path = (dir / fmt::format("long{}h.wav", hours)).string();
        write_long_wav(path, piece, hours * 3600);
        reset_peak_memory();
        auto t0 = std::chrono::steady_clock::now();
        auto scan = analysis::scan_speech_activity_impl(path, std::nullopt, gate);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!scan) std::fprintf(stderr, "long scan: %s\n", scan.error().c_str());
        std::printf("| %.0f h | %.2f | %.0f | %.1f |\n", hours, wall, hours * 3600 / wall, peak_memory_mib());
        fs::remove(path);
    }
}

// Ten minutes of each room tone alone at four levels: the share of it called speech, which must
// stay under 1 %. The phone band is written as the 8 kHz file a phone recording is.
void room_tone_scans(const fs::path& dir, jobs::FfmpegGate& gate) {
    std::printf("\nTen minutes of room tone alone (target: under 1 %% called speech)\n\n");
    std::printf("| room tone | dBFS | false alarm %% | speech segments | first speech s | under 1 %% |\n|---|---|---|---|---|---|\n");
    const double length = 600;
    for (const auto& kind : kNoises) {
        const std::vector<float> noise = sox_noise(dir, kind, std::size_t(60 * kRate));
        for (double dbfs : {-60.0, -50.0, -40.0, -30.0}) {
            auto path = (dir / "room.wav").string();
            write_long_wav(path, mixed(noise, noise, dbfs, false), length);
            if (is_phone_band(kind)) {
                auto phone = (dir / "room8k.wav").string();
                run("sox", {"-V1", path, "-r", "8000", phone});
                fs::rename(phone, path);
            }
            auto scan = analysis::scan_speech_activity_impl(path, std::nullopt, gate);
            fs::remove(path);
            if (!scan) {
                std::fprintf(stderr, "room tone %s %.0f dBFS: %s\n", kind.name, dbfs, scan.error().c_str());
                continue;
            }
            double speech = 0;
            for (const auto& seg : scan->speech_segments) speech += seg.end - seg.start;
            const double alarm = 100.0 * speech / length;
            const std::string first = scan->speech_segments.empty() ? "-" : fmt::format("{:.2f}", scan->first_speech_start);
            std::printf("| %s | %.0f | %.3f | %zu | %s | %s |\n", kind.name, dbfs, alarm, scan->speech_segments.size(), first.c_str(),
                        alarm < 1 ? "yes" : "NO");
        }
    }
}

// Where speech first begins (detect_first_speech_start) in the speech fixtures over room tone,
// moved to begin at 2.5 s and encoded as VBR MP3 without a Xing header at 8 and 48 kHz, as phones
// and small recorders write them, beside the same audio as WAV.
void first_speech_scans(const fs::path& dir, jobs::FfmpegGate& gate, const Clean& clean) {
    std::printf("\nFirst speech start, speech from 2.50 s over room tone (target: within 0.3 s)\n\n");
    std::printf("| room tone | -45 dBFS as | first speech s | off by s | within 0.3 s |\n|---|---|---|---|---|\n");
    const double shift = 2.5 - clean.truth.front().first;
    std::vector<float> late(std::size_t(shift * kRate), 0.0f);
    late.insert(late.end(), clean.samples.begin(), clean.samples.end());
    const auto wav = (dir / "late.wav").string();
    for (const auto& kind : kNoises) {
        write_wav(wav, mixed(late, sox_noise(dir, kind, late.size()), -45));
        for (auto [label, rate] : {std::pair{"WAV", ""}, std::pair{"MP3 8 kHz", "8000"}, std::pair{"MP3 48 kHz", "48000"}}) {
            std::string path = wav;
            if (*rate) {
                path = (dir / fmt::format("late{}.mp3", rate)).string();
                run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", wav, "-ar", rate, "-c:a", "libmp3lame",
                               "-q:a", "2", "-write_xing", "0", path});
            }
            auto first = analysis::detect_first_speech_start(gate, path);
            if (!first) {
                std::fprintf(stderr, "first speech %s %s: %s\n", kind.name, label, first.error().c_str());
                continue;
            }
            const double off = first->first_speech_start - 2.5;
            std::printf("| %s | %s | %.2f | %+.2f | %s |\n", kind.name, label, first->first_speech_start, off,
                        std::abs(off) <= 0.3 ? "yes" : "NO");
        }
    }
}

int main() {
    const fs::path dir = fs::temp_directory_path() / "tavik_speech_bench";
    fs::create_directories(dir);
    jobs::FfmpegGate gate;
    Clean clean = build_clean(dir);
    const std::size_t n = clean.samples.size();
    const double duration = double(n) / kRate;

    // a fixture without noise has one draw; one with noise, kDraws
    struct Fixture {
        std::string name;
        std::vector<std::vector<float>> draws;
        Spans truth;
    };
    std::vector<Fixture> fixtures{{"clean speech", {clean.samples}, clean.truth}};
    auto noisy = [&](const Noise& kind, double level, bool keep_speech) {
        std::vector<std::vector<float>> draws;
        for (int d = 0; d < kDraws; ++d) draws.push_back(mixed(clean.samples, sox_noise(dir, kind, n, d), level, keep_speech));
        return draws;
    };
    for (const auto& kind : kNoises)
        for (double level : {-50.0, -40.0, -30.0})
            fixtures.push_back({fmt::format("speech + {} {} dBFS", kind.name, level), noisy(kind, level, true), clean.truth});
    auto sine = tone(n);
    fixtures.push_back({"speech + 1 kHz tone -30 dBFS", {mixed(clean.samples, sine, -30)}, clean.truth});
    fixtures.push_back({"1 kHz tone -20 dBFS alone", {mixed(clean.samples, sine, -20, false)}, {}});
    fixtures.push_back({"brown noise -30 dBFS alone", noisy(kNoises[2], -30, false), {}});

    std::vector<Row> rows;
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const auto& f = fixtures[i];
        std::vector<Score> detector, silence_scores;
        std::string method;
        for (std::size_t d = 0; d < f.draws.size(); ++d) {
            auto path = (dir / fmt::format("fixture{}.wav", d == 0 ? fmt::format("{}", i) : fmt::format("{}-{}", i, d))).string();
            write_wav(path, f.draws[d]);
            auto vad = analysis::scan_speech_activity_impl(path, std::nullopt, gate);
            auto silence = analysis::ffmpeg_silencedetect_scan(gate, path, duration);
            if (!vad || !silence) {
                std::fprintf(stderr, "%s: %s\n", f.name.c_str(), (!vad ? vad.error() : silence.error()).c_str());
                return 1;
            }
            detector.push_back(score(speech_of(*vad), f.truth, duration));
            silence_scores.push_back(score(speech_of(*silence), f.truth, duration));
            method = vad->method;
        }
        rows.push_back({f.name, median(detector), median(silence_scores), method});
    }
    // The clean speech once more at 44.1 kHz (resampled in-process) and as MP3 (decoded by ffmpeg).
    auto clean_path = (dir / "fixture0.wav").string();
    for (auto [name, target] : {std::pair{"clean speech, 44.1 kHz WAV", "clean44.wav"}, std::pair{"clean speech, MP3", "clean.mp3"}}) {
        auto path = (dir / target).string();
        run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", clean_path, "-ar", "44100", path});
        auto vad = analysis::scan_speech_activity_impl(path, std::nullopt, gate);
        auto silence = analysis::ffmpeg_silencedetect_scan(gate, path, duration);
        if (!vad || !silence) return 1;
        rows.push_back({name, score(speech_of(*vad), clean.truth, duration), score(speech_of(*silence), clean.truth, duration), vad->method});
    }

    std::printf("Speech detector (method of the scan in brackets), %.1f s per fixture, 10 ms frames; with noise, the median of %d draws\n\n",
                duration, kDraws);
    std::printf("| fixture | accuracy %% | speech hit %% | false alarm %% |\n|---|---|---|---|\n");
    for (const auto& r : rows)
        std::printf("| %s [%s] | %.1f | %s | %.1f |\n", r.name.c_str(), r.method.c_str(), r.detector.accuracy,
                    percent(r.detector.hit).c_str(), r.detector.false_alarm);
    std::printf("\nSilence detection (silencedetect -50 dB, 2 s) on the same files\n\n");
    std::printf("| fixture | accuracy %% | speech hit %% | false alarm %% |\n|---|---|---|---|\n");
    for (const auto& r : rows)
        std::printf("| %s | %.1f | %s | %.1f |\n", r.name.c_str(), r.silence.accuracy, percent(r.silence.hit).c_str(),
                    r.silence.false_alarm);
    room_tone_scans(dir, gate);
    first_speech_scans(dir, gate, clean);
    long_scans(dir, gate, clean.samples);
    fs::remove_all(dir);
    return 0;
}
