#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <cmath>
#include <soxr.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>

#include "analysis/speech_vad.hpp"
#include "analysis/vad_signal.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "platform/json.hpp"
#include "tests/support/test_env.hpp"

using analysis::speech_vad::Detection;
using platform::json;
namespace vad = analysis::speech_vad;

namespace {
// A WAV file of `frames` frames whose every sample is `sample` (its bytes, little-endian).
std::string wav_bytes(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      const std::string& frame, std::size_t frames, bool extensible = false) {
    auto le = [](std::uint64_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string fmt = le(extensible ? 0xFFFE : tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                      le(channels * bits / 8, 2) + le(bits, 2);
    if (extensible) fmt += le(22, 2) + le(bits, 2) + le(0, 4) + le(tag, 2) + std::string(14, '\x01');
    std::string data;
    for (std::size_t i = 0; i < frames; ++i) data += frame;
    return "RIFF" + le(4 + 8 + fmt.size() + 8 + 4 + 8 + data.size(), 4) + "WAVE" + "fmt " + le(fmt.size(), 4) + fmt +
           "LIST" + le(4, 4) + "INFO" + "data" + le(data.size(), 4) + data;
}
std::string i16(std::int16_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string f32(float v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

// 1.5 s of espeak-ng speech at 16 kHz.
std::vector<float> speech_16k() {
    auto wav = vad::decode_wav_mono(testing_support::fixture("speech.wav"), 10);
    EXPECT_TRUE(wav && *wav);
    auto s = vad::resample_to_16k((*wav)->samples, (*wav)->sample_rate, 10);
    EXPECT_TRUE(s) << s.error();
    return {s->begin() + 4800, s->begin() + 4800 + 24000};  // from 0.3 s, where the voice has begun
}
}  // namespace

TEST(SpeechVadWav, FormatsAndRoutes) {
    testing_support::TempDir dir;
    struct Case { const char* name; std::string bytes; double limit; std::size_t frames; float first; bool refused; };
    const std::string plain16 = wav_bytes(1, 1, 16000, 16, i16(16384), 1000);
    const Case cases[] = {
        {"a.wav", plain16, 600, 1000, 16384.0f / 32767.0f, false},                       // 16-bit: value / 32767
        {"B.WAV", plain16, 600, 1000, 16384.0f / 32767.0f, false},                       // extension in any case
        {"a.WAV.bak", plain16, 600, 0, 0, true},                                         // not a WAV name: ffmpeg's
        {"stereo.wav", wav_bytes(1, 2, 16000, 16, i16(16383) + i16(-16383), 10), 600, 10, 0.0f, false},  // mixes to 0
        {"min.wav", wav_bytes(1, 1, 8000, 16, i16(-32768), 4), 600, 4, -32768.0f / 32767.0f, false},  // just below -1
        {"i32.wav", wav_bytes(1, 1, 8000, 32, std::string("\0\0\0\x40", 4), 4), 600, 4, 0.5f, false},  // value / 2^31
        {"ext.wav", wav_bytes(3, 1, 8000, 32, f32(0.25f), 4, true), 600, 4, 0.25f, false},  // extensible float
        {"i24.wav", wav_bytes(1, 1, 8000, 24, std::string(3, '\x01'), 4), 600, 0, 0, true},  // 24-bit: ffmpeg's
        {"empty.wav", wav_bytes(1, 1, 8000, 16, "", 0), 600, 0, 0, true},                // no frame at all
        {"half.wav", wav_bytes(1, 2, 8000, 16, i16(1), 1), 600, 0, 0, true},             // only half a frame
        {"limit.wav", wav_bytes(1, 1, 1000, 16, i16(1), 5000), 1.0005, 1001, 1.0f / 32767, false},  // ⌈limit × rate⌉ frames
    };
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/" + c.name;
        testing_support::write_file(path, c.bytes);
        auto r = vad::decode_wav_mono(path, c.limit);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(!r->has_value(), c.refused) << c.name;
        if (!r->has_value()) continue;
        EXPECT_EQ((*r)->samples.size(), c.frames) << c.name;
        EXPECT_EQ((*r)->samples.front(), c.first) << c.name;
    }
    // Errors, which the scan treats like refusals.
    const std::pair<const char*, std::string> broken[] = {
        {"f64.wav", wav_bytes(3, 1, 8000, 64, std::string(8, '\0'), 4)},  // float samples must be 32-bit
        {"riff.wav", "RIFF\x04\0\0\0JUNK"},
        {"nofmt.wav", std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20)},
    };
    for (const auto& [name, bytes] : broken) {
        testing_support::write_file(dir.path() + "/" + name, bytes);
        EXPECT_FALSE(vad::decode_wav_mono(dir.path() + "/" + name, 600)) << name;
    }
    EXPECT_FALSE(vad::decode_wav_mono(dir.path() + "/missing.wav", 600));
}

namespace {
// In a death-test child: its address space may grow by 128 MiB only; exits 0 when both decoders
// refused the file (`refused` true) or both read it.
[[noreturn]] void decode_in_capped_child(const std::string& path, bool refused) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    auto mono = vad::decode_wav_mono(path, 600);
    auto streamed = vad::open_wav_16k(path, 600);
    const bool both_refused = !mono && !streamed;
    const bool both_read = mono && streamed && mono->has_value() && streamed->has_value();
    std::_Exit((refused ? both_refused : both_read) ? 0 : 1);
}
}  // namespace

// Crafted headers of tiny files are refused or read without allocating more than the file warrants:
// each is decoded in a child whose address space may grow by 128 MiB only.
TEST(SpeechVadWav, CraftedHeadersStayWithinMemory) {
    testing_support::TempDir dir;
    auto with_fmt_size = [](std::string wav, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) wav[16 + i] = char((size >> (8 * i)) & 0xFF);
        return wav.substr(0, 44);
    };
    struct Case { const char* name; std::string bytes; bool refused_by_header; };
    const Case cases[] = {
        {"fmt4g.wav", with_fmt_size(wav_bytes(1, 1, 16000, 16, i16(1), 0), 0xFFFFFFFFu), true},  // 44 bytes
        {"ch65535.wav", wav_bytes(1, 65535, 16000, 32, std::string(8, '\0'), 1), true},
        {"ch1024.wav", wav_bytes(1, 1024, 16000, 32, std::string(4096, '\0'), 1), false},  // many tracks, still read
    };
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const auto& c : cases) {
        const std::string path = dir.path() + "/" + c.name;
        testing_support::write_file(path, c.bytes);
        EXPECT_EXIT(decode_in_capped_child(path, c.refused_by_header), ::testing::ExitedWithCode(0), "") << c.name;
    }
}

TEST(SpeechVadSignal, Resampling) {
    std::vector<float> one_second(44100, 0.5f);
    auto same = vad::resample_to_16k(std::vector<float>(32000, 0.1f), 16000, 1.5);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->size(), 24000u) << "16 kHz is only cut to the limit";

    auto down = vad::resample_to_16k(one_second, 44100, 600);
    ASSERT_TRUE(down) << down.error();
    EXPECT_NEAR(double(down->size()), 16000, 2) << "the whole signal, no filter delay lost";
    EXPECT_NEAR((*down)[8000], 0.5, 0.01);

    // A 7 kHz tone at 44.1 kHz stays, a 10 kHz one is filtered out (band-limited below 8 kHz).
    auto tone = [](double hz) {
        std::vector<float> x(44100);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2 * M_PI * hz * double(i) / 44100));
        return x;
    };
    auto rms_mid = [](const std::vector<float>& x) {
        double s = 0;
        for (std::size_t i = 4000; i < 12000; ++i) s += double(x[i]) * x[i];
        return std::sqrt(s / 8000);
    };
    EXPECT_GT(rms_mid(*vad::resample_to_16k(tone(7000), 44100, 600)), 0.6);
    EXPECT_LT(rms_mid(*vad::resample_to_16k(tone(10000), 44100, 600)), 0.01);

    auto half = vad::resample_to_16k(one_second, 44100, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), 8000u);
    EXPECT_FALSE(vad::resample_to_16k(one_second, 0, 600)) << "no rate";
    EXPECT_FALSE(vad::resample_to_16k({}, 44100, 600)) << "nothing comes out";
}

TEST(SpeechVadSignal, FfmpegRoute) {
    jobs::FfmpegGate gate;
    auto mp3 = vad::scan_mono_f32_16k_ffmpeg(gate, testing_support::fixture("speech.mp3"), 600);
    ASSERT_TRUE(mp3) << mp3.error();
    EXPECT_NEAR(double(mp3->samples) / 16000, 3.0, 0.1);
    EXPECT_EQ(mp3->detections.size(), 1u);
    auto cut = vad::scan_mono_f32_16k_ffmpeg(gate, testing_support::fixture("speech.mp3"), 1.5);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples, 24000u);
    {
        testing_support::FakePrograms ragged;
        ragged.add("ffmpeg", "printf 'abcdefghij'");
        EXPECT_EQ(vad::scan_mono_f32_16k_ffmpeg(gate, "/a.mp3", 600).error(), "ffmpeg f32le output not sample-aligned");
    }

    testing_support::FakePrograms fakes;
    fakes.add("ffmpeg", "echo \"$@\" > \"" + fakes.dir() + "/args\"; echo 'bad input' >&2; exit 1");
    EXPECT_EQ(vad::scan_mono_f32_16k_ffmpeg(gate, "/a b.mp3", 600).error(), "ffmpeg decode for VAD failed: bad input\n");
    EXPECT_EQ(testing_support::read_file(fakes.dir() + "/args"),
              "-hide_banner -loglevel error -i /a b.mp3 -t 600 -ac 1 -ar 16000 -f f32le -\n");
}

TEST(SpeechVadScan, MergeAndGaps) {
    struct Merge { std::vector<Detection> in; std::vector<Detection> out; };
    const Merge merges[] = {
        {{{1.0, 2.0, 0.8}, {2.2, 3.0, 0.6}}, {{1.0, 3.0, 0.7}}},                  // 0.2 s apart: merged
        {{{1.0, 2.0, 0.8}, {2.21, 3.0, 0.6}}, {{1.0, 2.0, 0.8}, {2.21, 3.0, 0.6}}},  // further: kept apart
        {{{0, 1, 0.9}, {1, 2, 0.7}, {2, 3, 0.5}}, {{0, 3, 0.65}}},                // running pairwise average
        {{{0, 5, 0.9}, {1, 2, 0.5}}, {{0, 5, 0.7}}},                              // a contained one keeps the end
    };
    for (const auto& m : merges) {
        auto out = vad::merge_detections(m.in);
        ASSERT_EQ(out.size(), m.out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_DOUBLE_EQ(out[i].start, m.out[i].start);
            EXPECT_DOUBLE_EQ(out[i].end, m.out[i].end);
            EXPECT_NEAR(out[i].confidence, m.out[i].confidence, 1e-12);
        }
    }
    using Gaps = std::vector<std::pair<double, double>>;
    struct Gap { std::vector<Detection> in; double duration; Gaps gaps; };
    const Gap gaps[] = {
        {{{1.0, 2.0, 1}}, 2.03, {{0, 1.0}}},                    // the 0.03 s tail is within the margin
        {{{0.04, 2.0, 1}}, 5, {{2.0, 5}}},                      // no leading silence under 0.05 s
        {{{1, 2, 1}, {2.04, 3, 1}, {4, 5, 1}}, 5, {{0, 1}, {3, 4}}},  // inner gaps over 0.05 s only
        {{}, 12.5, {{0, 12.5}}},                                // nothing found: all silence
        {{}, 0, {}},                                            // no duration: no gaps
    };
    for (const auto& g : gaps) {
        Gaps got;
        for (const auto& r : vad::gaps_from_speech(g.in, g.duration)) got.emplace_back(r.start, r.end);
        EXPECT_EQ(got, g.gaps);
    }
}

TEST(SpeechVadScan, SignalsAndWindows) {
    EXPECT_TRUE(vad::scan_earshot(std::vector<float>(80)).empty()) << "0.005 s";
    EXPECT_TRUE(vad::scan_earshot(std::vector<float>(800, 0.5f)).empty()) << "0.05 s: its window is under 1600 samples";
    EXPECT_TRUE(vad::scan_earshot(std::vector<float>(16000 * 5)).empty()) << "digital silence";

    const auto speech = speech_16k();
    struct Case { double at; std::size_t total; const char* proves; };
    const Case cases[] = {
        {59.5, 16000 * 120, "speech across a window boundary is found by both windows and joined"},
        {0.0, 16000 * 3, "speech from the first sample"},
        {1.0, 16000 * 1 + 24000, "speech up to the last sample, last frame zero-padded"},
    };
    for (const auto& c : cases) {
        std::vector<float> x(c.total, 0.0f);
        std::copy(speech.begin(), speech.end(), x.begin() + std::ptrdiff_t(c.at * 16000));
        auto found = vad::scan_earshot(x);
        ASSERT_EQ(found.size(), 1u) << c.proves;
        EXPECT_NEAR(found[0].start, c.at, 0.1) << c.proves;
        EXPECT_NEAR(found[0].end, c.at + 1.5, 0.15) << c.proves;
        EXPECT_GT(found[0].confidence, 0.5) << c.proves;
    }
}

// Steady room tone is not speech at any window's start, and speech over it is still found.
TEST(SpeechVadScan, RoomToneAtEveryWindowStart) {
    const auto speech = speech_16k();
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> noise(16000 * 125);  // windows start at 0, 59 and 118 s
    for (float& v : noise) v = gauss(random);
    for (double dbfs : {-50.0, -40.0, -30.0}) {
        const auto gain = float(std::pow(10.0, dbfs / 20));
        std::vector<float> x(noise.size());
        std::transform(noise.begin(), noise.end(), x.begin(), [&](float v) { return v * gain; });
        EXPECT_TRUE(vad::scan_earshot(x).empty()) << dbfs << " dBFS";
        for (std::size_t i = 0; i < speech.size(); ++i) x[16000 * 30 + i] += speech[i];
        auto found = vad::scan_earshot(x);
        ASSERT_EQ(found.size(), 1u) << dbfs << " dBFS with speech at 30 s";
        EXPECT_NEAR(found[0].start, 30, 0.15) << dbfs << " dBFS";
    }
}

namespace {
// Second-order low- or high-pass (Butterworth, Q = 1/sqrt 2) at 16 kHz, applied in place.
void biquad(std::vector<float>& x, double cutoff, bool high) {
    const double w = 2 * M_PI * cutoff / 16000, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    const double b1 = high ? -(1 + c) : 1 - c, b0 = high ? (1 + c) / 2 : (1 - c) / 2, a0 = 1 + alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : x) {
        const double y = (b0 * v + b1 * x1 + b0 * x2 + 2 * c * y1 - (1 - alpha) * y2) / a0;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = float(y);
    }
}

enum class Tone { White, Pink, Brown, Rumble400, Rumble1k, PhoneBand };

// Room tone of a kind recordings carry, at `dbfs` RMS.
std::vector<float> room_tone(Tone kind, std::size_t n, double dbfs) {
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<float> x(n);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, walk = 0;
    for (float& v : x) {
        const double w = gauss(random);
        if (kind == Tone::White) v = float(w);
        else if (kind == Tone::Brown) v = float(walk = 0.998 * walk + 0.06 * w);
        else {  // pink (Kellet's filter), which the rumbles and the phone band are filtered from
            b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759; b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856; b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
            v = float(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            b6 = w * 0.115926;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {  // fourth order
        if (kind == Tone::Rumble400) biquad(x, 400, false);
        if (kind == Tone::Rumble1k) biquad(x, 1000, false);
        if (kind == Tone::PhoneBand) biquad(x, 300, true), biquad(x, 3400, false);
    }
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    const double gain = std::pow(10.0, dbfs / 20) / std::sqrt(sum / double(n));
    for (float& v : x) v = float(v * gain);
    return x;
}
}  // namespace

// Room tone of every colour is not speech, from the first frame on, whether the signal opens as a
// Xing-less MP3 decodes (its first 50 ms some 4 dB quieter) or after digital silence, and speech
// over it is still found where it begins.
TEST(SpeechVadScan, RoomToneOfEveryColourIsNoSpeech) {
    const auto speech = speech_16k();
    const std::pair<Tone, const char*> kinds[] = {{Tone::White, "white"},         {Tone::Pink, "pink"},
                                                  {Tone::Brown, "brown"},         {Tone::Rumble400, "pink below 400 Hz"},
                                                  {Tone::Rumble1k, "pink below 1 kHz"}, {Tone::PhoneBand, "phone band"}};
    constexpr std::size_t kSeconds = 20, kSilentOpening = 2 * 16000;
    for (const auto& [kind, name] : kinds)
        for (double dbfs : {-60.0, -45.0, -30.0})
            for (bool silent_opening : {false, true}) {
                std::vector<float> x = room_tone(kind, 16000 * kSeconds, dbfs);
                if (silent_opening) std::fill_n(x.begin(), kSilentOpening, 0.0f);
                else std::transform(x.begin(), x.begin() + 800, x.begin(), [](float v) { return v * 0.63f; });
                const std::string what = fmt::format("{} at {} dBFS{}", name, dbfs, silent_opening ? " after digital silence" : "");
                double called = 0;
                for (const auto& d : vad::scan_earshot(x)) called += d.end - d.start;
                EXPECT_LT(called / kSeconds, 0.01) << what << ": share of room tone called speech";

                const std::size_t at = silent_opening ? 4 * 16000 : 5 * 16000 / 2;
                for (std::size_t i = 0; i < speech.size(); ++i) x[at + i] += speech[i];
                auto found = vad::scan_earshot(x);
                ASSERT_FALSE(found.empty()) << what << " with speech";
                EXPECT_NEAR(found.front().start, double(at) / 16000, 0.3) << what << ": where speech first begins";
                EXPECT_NEAR(found.front().end, double(at + speech.size()) / 16000, 0.3) << what;
            }
}

// The streamed route gives what the whole signal gave: the resampled samples block by block, and
// the windows of the scan (speech at a window edge, a signal ending inside the overlap).
TEST(SpeechVadScan, StreamingMatchesTheWholeSignal) {
    testing_support::TempDir dir;
    const auto speech = speech_16k();
    std::vector<float> x(16000 * 60 * 2 + 16000 / 2, 0.0f);  // 120.5 s: the last window starts at 118 s
    for (double at : {3.0, 58.8, 119.0}) std::copy(speech.begin(), speech.end(), x.begin() + std::ptrdiff_t(at * 16000));

    // The same samples at 44.1 kHz in a WAV file, streamed against the one-shot conversion.
    auto up = [&] {
        std::string data;
        auto samples44 = [&] {
            // 16 kHz to 44.1 kHz by the same resampler's one-shot form, then written as 16-bit.
            std::vector<float> out(std::size_t(x.size() * 44100.0 / 16000) + 16);
            std::size_t done = 0;
            auto q = soxr_quality_spec(SOXR_HQ, 0);
            auto io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            soxr_oneshot(16000, 44100, 1, x.data(), x.size(), nullptr, out.data(), out.size(), &done, &io, &q, nullptr);
            out.resize(done);
            return out;
        }();
        for (float v : samples44) data += i16(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
        return wav_bytes(1, 1, 44100, 16, data, 1);
    }();
    const std::string path = dir.path() + "/long.wav";
    testing_support::write_file(path, up);
    auto whole = vad::decode_wav_mono(path, 1e6);
    ASSERT_TRUE(whole && *whole);
    auto expected = vad::resample_to_16k((*whole)->samples, 44100, 1e6);
    ASSERT_TRUE(expected);

    for (double limit : {1e6, 61.3}) {
        auto source = vad::open_wav_16k(path, limit);
        ASSERT_TRUE(source && *source);
        std::vector<float> streamed(8192);
        std::size_t n = 0;
        for (;;) {
            if (streamed.size() - n < 1000) streamed.resize(streamed.size() * 2);
            auto got = (**source)->read(streamed.data() + n, 1000);  // small reads cross every block edge
            ASSERT_TRUE(got);
            if (*got == 0) break;
            n += *got;
        }
        streamed.resize(n);
        auto cut = vad::resample_to_16k((*whole)->samples, 44100, limit);
        EXPECT_EQ(streamed, *cut) << "limit " << limit;
    }

    struct Span : vad::SignalSource {
        const std::vector<float>& s;
        std::size_t at = 0;
        explicit Span(const std::vector<float>& v) : s(v) {}
        Result<std::size_t> read(float* out, std::size_t max) override {
            std::size_t n = std::min<std::size_t>({max, s.size() - at, 777});
            std::copy_n(s.begin() + std::ptrdiff_t(at), n, out);
            at += n;
            return n;
        }
    } source(*expected);
    auto streamed = vad::scan_earshot(source);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->samples, expected->size());
    auto found = vad::scan_earshot(*expected);
    ASSERT_EQ(streamed->detections.size(), found.size());
    EXPECT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(streamed->detections[i].start, found[i].start);
        EXPECT_EQ(streamed->detections[i].end, found[i].end);
        EXPECT_EQ(streamed->detections[i].confidence, found[i].confidence);
    }
}

// Recordings past 4 GiB are read to the end of their data: RF64 gives the length in its ds64
// chunk, and a writer that could not tell the length leaves 0xFFFFFFFF. Files of a few frames
// stand in for the long ones (a bench measures the real size).
TEST(SpeechVadWav, LengthsBeyondThe32BitSize) {
    testing_support::TempDir dir;
    const std::string plain = wav_bytes(1, 1, 16000, 16, i16(1000), 16000);
    const std::size_t data_at = plain.size() - 32000;  // "data" and its size stand just before
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string unknown = plain;
    unknown.replace(data_at - 4, 4, le32(0xFFFFFFFFu));
    std::string rf64 = "RF64" + le32(0xFFFFFFFFu) + "WAVE" + "ds64" + le32(28) + le32(0) + le32(0) + le32(32000) + le32(0) +
                       std::string(12, '\0') + unknown.substr(12);
    for (const auto& [name, bytes] : {std::pair{"unknown.wav", unknown}, std::pair{"rf64.wav", rf64}}) {
        const std::string path = dir.path() + "/" + name;
        testing_support::write_file(path, bytes);
        auto wav = vad::decode_wav_mono(path, 600);
        ASSERT_TRUE(wav && *wav) << name << ": " << (wav ? "not taken" : wav.error());
        EXPECT_EQ((*wav)->samples.size(), 16000u) << name << ": every frame, none past the end";
    }
}
