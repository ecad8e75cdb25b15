#include "analysis/vad_detector.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace analysis::speech_vad {
namespace {
constexpr std::size_t kN = VoiceActivityDetector::kFrameSamples;
constexpr std::size_t kBandLow = 5, kBandHigh = 80;  // bins of 62.5 Hz: 312.5 .. 5000 Hz
constexpr float kSilentPower = 1e-10f;               // -100 dB: digital silence

// Weights of the logistic combination.
constexpr float kBias = -3.5f, kPerSnrDb = 0.5f, kSnrCapDb = 24.0f, kPerFlatness = -5.0f, kFlatnessMid = 0.3f,
                kPerBandShare = 2.0f, kBandShareMid = 0.5f;
constexpr float kHangover = 0.85f;
constexpr float kFloorCreepDb = 0.01f, kSteadyStdDb = 2.0f, kSteadyPull = 0.3f, kSteadyMarginDb = 1.0f;

struct Tables {
    std::array<float, kN> window;
    std::array<std::complex<float>, kN / 2> twiddle;
    std::array<std::size_t, kN> reversed;
    Tables() {
        for (std::size_t i = 0; i < kN; ++i) window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * i / kN);
        for (std::size_t k = 0; k < kN / 2; ++k) twiddle[k] = std::polar(1.0f, -2 * std::numbers::pi_v<float> * k / kN);
        for (std::size_t i = 0; i < kN; ++i) {
            std::size_t r = 0;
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

void VoiceActivityDetector::update_floor(float level_db) {
    if (!started_) floor_db_ = std::min(floor_db_, level_db);
    started_ = true;
    recent_db_[recent_count_++ % kSteadyFrames] = level_db;
    if (level_db < floor_db_) floor_db_ = level_db;
    else floor_db_ += kFloorCreepDb;
    if (recent_count_ < kSteadyFrames) return;
    float mean = 0, var = 0;
    for (float v : recent_db_) mean += v;
    mean /= kSteadyFrames;
    for (float v : recent_db_) var += (v - mean) * (v - mean);
    if (std::sqrt(var / kSteadyFrames) < kSteadyStdDb && mean - kSteadyMarginDb > floor_db_)
        floor_db_ += kSteadyPull * (mean - kSteadyMarginDb - floor_db_);
}

VoiceActivityDetector::Features VoiceActivityDetector::measure(const std::array<float, kFrameSamples>& frame) {
    const auto& t = tables();
    for (std::size_t i = 0; i < kN; ++i) bins_[t.reversed[i]] = frame[i] * t.window[i];
    fft(bins_);

    double total = 0, band = 0, log_sum = 0;
    for (std::size_t k = 1; k < kN / 2; ++k) {
        double power = std::norm(bins_[k]);
        total += power;
        if (k < kBandLow || k > kBandHigh) continue;
        band += power;
        log_sum += std::log(power + 1e-20);
    }
    const double band_bins = kBandHigh - kBandLow + 1;
    const double band_power = band / (kN * kN);
    const float level_db = float(10 * std::log10(band_power + kSilentPower));
    const bool silent = band_power < kSilentPower;
    const float share = silent ? 0.0f : float(band / total);
    const float flatness = silent ? 1.0f : float(std::exp(log_sum / band_bins) / (band / band_bins));
    return {level_db, share, flatness};
}

void VoiceActivityDetector::prime(const std::array<float, kFrameSamples>& frame) { update_floor(measure(frame).level_db); }

float VoiceActivityDetector::process(const std::array<float, kFrameSamples>& frame) {
    const Features f = measure(frame);
    update_floor(f.level_db);
    const float snr = std::clamp(f.level_db - floor_db_, 0.0f, kSnrCapDb);
    const float z = kBias + kPerSnrDb * snr + kPerFlatness * (f.flatness - kFlatnessMid) +
                    kPerBandShare * (f.share - kBandShareMid);
    probability_ = std::max(logistic(z), kHangover * probability_);
    return probability_;
}
}  // namespace analysis::speech_vad
