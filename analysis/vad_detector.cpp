/*
 * Scores audio one frame at a time. measure() turns 256 samples into a band level and a band share
 * and leaves the bin powers in band_, which flatness() and learn_noise() then read, so it has to
 * run first for each frame. process() puts the level into the history before taking the floor from
 * it, and its result also depends on the previous probability. prime() does the same learning
 * without scoring. The object carries this state from call to call, so frames must arrive in
 * order.
 */
#include "analysis/vad_detector.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analysis::speech_vad {
namespace {
constexpr std::size_t kN = VoiceActivityDetector::kFrameSamples;
constexpr std::size_t kBandLow = 5, kBandHigh = 80;  // bins of 62.5 Hz: 312.5 .. 5000 Hz
static_assert(kBandHigh - kBandLow + 1 == VoiceActivityDetector::kBandBins);
constexpr float kSilentPower = 1e-10f;               // -100 dB: digital silence
constexpr float kSilentDb = -99.0f;                  // the level of such a frame, with room for rounding

// Weights of the logistic combination.
constexpr float kBias = -3.0f, kPerSnrDb = 0.5f, kSnrCapDb = 24.0f, kPerFlatness = -5.0f, kFlatnessMid = 0.3f,
                kPerBandShare = 2.0f, kBandShareMid = 0.5f;
constexpr float kHangover = 0.85f;
// The floor before anything was learnt; the opening frames not learnt; the percentiles of the level
// history and how far above them the floor lies, per dB of their spread, and at most.
constexpr float kUnlearntFloorDb = -70.0f;
constexpr std::size_t kSettleFrames = 8;
// How far the room tone's spectrum moves towards each frame at or below the floor.
constexpr float kNoisePull = 0.1f;
constexpr float kLowPercentile = 0.05f, kMidPercentile = 0.20f, kPerSpreadDb = 2.0f, kMaxMarginDb = 8.0f;

struct Tables {
    std::array<float, kN> window;
    std::array<std::complex<float>, kN / 2> twiddle;
    std::array<std::size_t, kN> reversed;
    Tables() {
        for (std::size_t i = 0; i < kN; ++i) window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * i / kN);
        for (std::size_t k = 0; k < kN / 2; ++k) twiddle[k] = std::polar(1.0f, -2 * std::numbers::pi_v<float> * k / kN);
        for (std::size_t i = 0; i < kN; ++i) {
            std::size_t r = 0;
            // Mirrors the eight bits of i: 3 (00000011) becomes 192 (11000000).
            for (std::size_t b = 1, v = i; b < kN; b <<= 1, v >>= 1) r = (r << 1) | (v & 1);
            reversed[i] = r;
        }
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

// In-place iterative radix-2 transform.
void fft(std::array<std::complex<float>, kN>& x) {
    const auto& t = tables();
    // The input must already lie in bit-reversed order, as measure() stores it. A stage of length
    // len takes every (kN / len)-th twiddle: for len = 8 the step is 32, so k = 0..3 reads entries
    // 0, 32, 64 and 96.
    for (std::size_t len = 2; len <= kN; len <<= 1) {
        std::size_t step = kN / len;
        for (std::size_t i = 0; i < kN; i += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                auto w = t.twiddle[k * step] * x[i + k + len / 2];
                x[i + k + len / 2] = x[i + k] - w;
                x[i + k] += w;
            }
    }
}

float logistic(float z) { return 1.0f / (1.0f + std::exp(-z)); }
}  // namespace

VoiceActivityDetector::VoiceActivityDetector() = default;

// Tells whether the level entered the history. Silence is skipped only until the first louder
// frame; later silent frames count and are learnt. Once the history is full, the oldest level is
// overwritten.
bool VoiceActivityDetector::learn(float level_db) {
    if (heard_ == 0 && level_db <= kSilentDb) return false;  // leading digital silence
    if (heard_++ < kSettleFrames) return false;
    history_db_[learnt_++ % kHistoryFrames] = level_db;
    return true;
}

void VoiceActivityDetector::learn_noise(float level_db, float floor_db) {
    if (level_db > floor_db) return;
    for (std::size_t k = 0; k < kBandBins; ++k)
        noise_[k] = noise_known_ ? noise_[k] + kNoisePull * (band_[k] - noise_[k]) : band_[k];
    noise_known_ = true;
}

float VoiceActivityDetector::flatness(bool silent) const {
    if (silent) return 1.0f;
    double sum = 0, log_sum = 0;
    for (std::size_t k = 0; k < kBandBins; ++k) {
        // The small addend keeps a bin without room-tone power from dividing by zero.
        const double r = noise_known_ ? band_[k] / (double(noise_[k]) + 1e-20) : band_[k];
        sum += r;
        log_sum += std::log(r + 1e-20);
    }
    return float(std::exp(log_sum / kBandBins) / (sum / kBandBins + 1e-30));
}

float VoiceActivityDetector::floor_db() {
    const std::size_t n = std::min(learnt_, kHistoryFrames);
    if (n == 0) return kUnlearntFloorDb;
    // nth_element reorders its range, so it works on a copy: the history must keep its order for
    // the oldest level to be the next one replaced.
    std::copy_n(history_db_.begin(), n, scratch_.begin());
    auto at = [&](float share) {
        auto it = scratch_.begin() + std::ptrdiff_t(std::size_t(share * float(n - 1)));
        std::nth_element(scratch_.begin(), it, scratch_.begin() + std::ptrdiff_t(n));
        return *it;
    };
    const float mid = at(kMidPercentile), low = at(kLowPercentile);
    // With -60 dB at the middle percentile and -62 dB at the low one the floor is -56 dB; a spread
    // of 5 dB would ask for 10 dB and gets 8.
    return mid + std::min(kPerSpreadDb * (mid - low), kMaxMarginDb);
}

VoiceActivityDetector::Features VoiceActivityDetector::measure(const std::array<float, kFrameSamples>& frame) {
    const auto& t = tables();
    for (std::size_t i = 0; i < kN; ++i) bins_[t.reversed[i]] = frame[i] * t.window[i];
    fft(bins_);

    double total = 0, band = 0;
    for (std::size_t k = 1; k < kN / 2; ++k) {
        double power = std::norm(bins_[k]);
        total += power;
        if (k < kBandLow || k > kBandHigh) continue;
        band += power;
        band_[k - kBandLow] = float(power);
    }
    const double band_power = band / (kN * kN);
    const float level_db = float(10 * std::log10(band_power + kSilentPower));
    const bool silent = band_power < kSilentPower;
    // A silent frame gets share 0 without the division, since its total may be 0.
    return {level_db, silent ? 0.0f : float(band / total), silent};
}

void VoiceActivityDetector::prime(const std::array<float, kFrameSamples>& frame) {
    ++primed_;
    const Features f = measure(frame);
    if (learn(f.level_db)) learn_noise(f.level_db, floor_db());
}

float VoiceActivityDetector::process(const std::array<float, kFrameSamples>& frame) {
    const Features f = measure(frame);
    // With 50 frames primed, the first 50 calls never reach learn(), so no level enters the
    // history twice.
    const bool learnt = scored_++ >= primed_ && learn(f.level_db);
    const float floor = floor_db();
    if (learnt) learn_noise(f.level_db, floor);
    const float snr = std::clamp(f.level_db - floor, 0.0f, kSnrCapDb);
    // An SNR of 10 dB, flatness 0.1 and share 0.9 give -3 + 5 + 1 + 0.8 = 3.8, a probability of
    // about 0.98.
    const float z = kBias + kPerSnrDb * snr + kPerFlatness * (flatness(f.silent) - kFlatnessMid) +
                    kPerBandShare * (f.share - kBandShareMid);
    probability_ = std::max(logistic(z), kHangover * probability_);
    return probability_;
}
}  // namespace analysis::speech_vad
