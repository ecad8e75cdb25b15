#include "analysis/speech_band_levels.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/stitched_rms.hpp"

namespace analysis {
namespace {
// The band of speech's energy that a rumble, hum or vent does not reach, nor the hiss above.
constexpr double kLowCutHz = 250;
constexpr double kHighCutHz = 4000;
// The share of windows below a channel's floor: its quietest tenth is room tone, even for the
// channel of a talker who rarely stops.
constexpr double kFloorQuantile = 0.10;
// Room tone's energy wavers around its mean, and a short window's lowest tenth lies under that
// mean: a quarter more takes the whole tone off, at a loss of a fraction of a decibel to speech.
constexpr double kFloorMargin = 1.25;
constexpr double kReferenceQuantile = 0.99;

// The value at `q` of the sorted copy of `values`; 0 for none.
double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Butterworth sections (Q = 1/sqrt(2)) after the audio EQ cookbook.
Biquad section(double cutoff_hz, int sample_rate, bool high) {
    const double w = 2 * std::numbers::pi * std::min(cutoff_hz, 0.45 * sample_rate) / sample_rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    f.b1 = (high ? -(1 + c) : (1 - c)) / a0;
    f.b2 = f.b0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}
}  // namespace

Biquad Biquad::highpass(double cutoff_hz, int sample_rate) { return section(cutoff_hz, sample_rate, true); }
Biquad Biquad::lowpass(double cutoff_hz, int sample_rate) { return section(cutoff_hz, sample_rate, false); }

SpeechBandLevels::SpeechBandLevels(double window_sec) : window_sec_(window_sec) {}

Status SpeechBandLevels::begin(const AudioFormat& format) {
    sample_rate_ = format.sample_rate;
    window_frames_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(window_sec_ * sample_rate_)));
    filters_.assign(static_cast<std::size_t>(std::max(format.channels, 1)),
                    Channel{Biquad::highpass(kLowCutHz, sample_rate_), Biquad::highpass(kLowCutHz, sample_rate_),
                            Biquad::lowpass(kHighCutHz, sample_rate_), 0, {}});
    return {};
}

void SpeechBandLevels::feed(const AudioBlock& block) {
    const std::size_t channels = std::min(filters_.size(), static_cast<std::size_t>(block.channels));
    std::size_t done = 0;
    while (done < block.frames) {
        const std::size_t n = std::min(block.frames - done, window_frames_ - in_window_);
        for (std::size_t c = 0; c < channels; ++c) {
            Channel& ch = filters_[c];
            const float* x = block.planes[c] + done;
            double energy = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double y = ch.low.step(ch.high2.step(ch.high1.step(x[i])));
                energy += y * y;
            }
            ch.energy += energy;
        }
        done += n;
        in_window_ += n;
        frames_ += n;
        if (in_window_ == window_frames_) {
            for (auto& ch : filters_) {
                ch.windows.push_back(ch.energy / static_cast<double>(window_frames_));
                ch.energy = 0;
            }
            in_window_ = 0;
        }
    }
}

std::vector<std::vector<double>> SpeechBandLevels::finish() {
    std::vector<std::vector<double>> out;
    for (auto& ch : filters_) {
        if (in_window_ > 0) ch.windows.push_back(ch.energy / static_cast<double>(in_window_));
        out.push_back(std::move(ch.windows));
    }
    filters_.clear();
    return out;
}

std::vector<std::vector<double>> levels_above_floor(const std::vector<std::vector<double>>& windows, std::size_t bins) {
    std::vector<std::vector<double>> curves;
    for (const auto& energy : windows) {
        const double floor = kFloorMargin * quantile(energy, kFloorQuantile);
        std::vector<double> rms(energy.size());
        std::transform(energy.begin(), energy.end(), rms.begin(), [](double e) { return std::sqrt(std::max(e, 0.0)); });
        std::vector<double> curve = fit_rms_series_to_bins(rms, bins);
        for (double& v : curve) v = std::sqrt(std::max(v * v - floor, 0.0));
        curves.push_back(std::move(curve));
    }
    return curves;
}

void scale_curves_together(std::vector<std::vector<double>>& curves, double reference) {
    double loudest = 0;
    for (const auto& curve : curves) loudest = std::max(loudest, quantile(curve, kReferenceQuantile));
    if (!(loudest > 0)) return;
    const double gain = reference / loudest;
    for (auto& curve : curves)
        for (double& v : curve) v *= gain;
}
}  // namespace analysis
