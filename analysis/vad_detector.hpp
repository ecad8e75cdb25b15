#pragma once
// The voice-activity detector: a speech probability for each frame of 256 samples at 16 kHz.
//
// Method. Each frame is Hann-windowed and transformed (256-point FFT, 62.5 Hz per bin). Three
// features are read from its power spectrum, all over the speech band 312..5000 Hz, where voices
// carry their energy and rumble, hum and hiss carry little:
//   - the band level in dB above the noise floor (the signal-to-noise ratio),
//   - the band's share of the frame's whole power (low for rumble and brown noise),
//   - the band's spectral flatness, geometric over arithmetic mean of the bin powers (about 0.56
//     for white noise, well below 0.3 for voiced speech).
// They are combined linearly and turned into a probability by the logistic function; a hangover
// lets the probability fall by at most 15 % per frame, so the short dips between syllables stay
// speech while the end of an utterance is still found within a few frames.
//
// State. The noise floor starts at -70 dB (or the first frame's level, when lower), follows the
// band level down at once and creeps up by 0.6 dB/s otherwise. When the level has stayed steady
// (standard deviation under 2 dB over the last 20 frames, 0.32 s) it moves quickly to that level:
// speech is never that steady, steady noise and tones always are. A detector is meant for one
// stretch of audio; a new one starts with no history, so it is primed on the stretch's opening
// frames before it scores them: without that, steady noise well above -70 dB reads as speech
// until the floor has caught up.
#include <array>
#include <complex>
#include <cstddef>

namespace analysis::speech_vad {
class VoiceActivityDetector {
public:
    static constexpr std::size_t kFrameSamples = 256;

    VoiceActivityDetector();
    // The probability (0..1) that this frame, the one after the previous call's, holds speech.
    float process(const std::array<float, kFrameSamples>& frame);
    // Lets the noise floor follow this frame as process() would, scoring nothing.
    void prime(const std::array<float, kFrameSamples>& frame);

private:
    static constexpr std::size_t kSteadyFrames = 20;

    bool started_ = false;
    float floor_db_ = -70;
    float probability_ = 0;
    std::array<float, kSteadyFrames> recent_db_{};
    std::size_t recent_count_ = 0;
    std::array<std::complex<float>, kFrameSamples> bins_{};

    struct Features {
        float level_db, share, flatness;
    };
    Features measure(const std::array<float, kFrameSamples>& frame);
    void update_floor(float level_db);
};
}  // namespace analysis::speech_vad
