#pragma once
// Speech-band energy of every channel of a recording, in short windows: each channel is filtered
// to the band where voices carry (a steady low-frequency rumble, mains hum or a vent's roar lies
// below it) and its mean square is taken every `window_sec`. Memory grows by one value per window
// and channel (a few megabytes for twelve hours), never with the samples.
#include <cstddef>
#include <vector>

#include "analysis/decoder.hpp"

namespace analysis {
// A second-order filter section (direct form I), designed for one sample rate.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad highpass(double cutoff_hz, int sample_rate);
    static Biquad lowpass(double cutoff_hz, int sample_rate);
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

class SpeechBandLevels : public BlockSink {
public:
    explicit SpeechBandLevels(double window_sec = 0.05);

    Status begin(const AudioFormat& format) override;
    void feed(const AudioBlock& block) override;

    // One series of mean squares per channel, one value per window; a last partial window counts.
    std::vector<std::vector<double>> finish();
    int channels() const { return static_cast<int>(filters_.size()); }
    std::size_t frames() const { return frames_; }
    int sample_rate() const { return sample_rate_; }

private:
    struct Channel {
        Biquad high1, high2, low;
        double energy = 0;
        std::vector<double> windows;
    };
    double window_sec_;
    int sample_rate_ = 0;
    std::size_t window_frames_ = 1;
    std::size_t in_window_ = 0;
    std::size_t frames_ = 0;
    std::vector<Channel> filters_;
};

// Each channel's level above its own floor, per bin: the RMS of what exceeds the channel's room
// tone (a low percentile of its windows' energy). `windows` are SpeechBandLevels' series, `bins`
// the curve's length. A hot microphone keeps its lead, while a noisy one gains nothing from its noise.
std::vector<std::vector<double>> levels_above_floor(const std::vector<std::vector<double>>& windows, std::size_t bins);

// Every curve times one gain, the same for all channels, so that the loudest channel's speech
// (its 99th percentile) reads `reference`: the channels keep their relative levels, and the
// fixed activity thresholds of the readers mean the same at any recording level.
void scale_curves_together(std::vector<std::vector<double>>& curves, double reference = 0.5);
}  // namespace analysis
