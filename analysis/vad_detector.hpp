#pragma once
// The voice-activity detector: a speech probability for each frame of 256 samples at 16 kHz.
//
// Method. Each frame is Hann-windowed and transformed (256-point FFT, 62.5 Hz per bin). Three
// features are read from its power spectrum, all over the speech band 312..5000 Hz, where voices
// carry their energy and rumble, hum and hiss carry little:
//   - the band level in dB above the noise floor (the signal-to-noise ratio),
//   - the band's share of the frame's whole power (low for rumble and brown noise),
//   - the band's spectral flatness against the room tone: geometric over arithmetic mean of the
//     bin powers, each divided by the room tone's power in that bin (about 0.56 for room tone of
//     any colour, as for white noise, well below 0.3 for voiced speech). Measured on the bare
//     powers, a narrow phone band or rumble would read as unflat as a voice.
// They are combined linearly and turned into a probability by the logistic function; a hangover
// lets the probability fall by at most 15 % per frame, so the short dips between syllables stay
// speech while the end of an utterance is still found within a few frames.
//
// State. The noise floor is learnt from the signal's own low levels: the band levels of the last
// 4 s, of which the 5th and 20th percentiles give the room tone's level and how much it wavers
// (rumble, brown noise and a phone's narrow band waver far more than hiss); the floor lies that
// much above them, so that room tone of any colour stays below it while speech, whose pauses
// keep the low percentiles down, rises above it. Frames at or below the floor teach the room
// tone's spectrum. The first frames after the signal begins (after any leading digital silence)
// are not learnt: decoders bring out the opening frames of an MP3 quieter than the rest. A
// detector is meant for one stretch of audio; a new one starts with no history, so it is primed
// on the stretch's opening frames before it scores them.
#include <array>
#include <complex>
#include <cstddef>

namespace analysis::speech_vad {
class VoiceActivityDetector {
public:
    static constexpr std::size_t kFrameSamples = 256;
    static constexpr std::size_t kBandBins = 76;  // of the speech band

    VoiceActivityDetector();
    // The probability (0..1) that this frame, the one after the previous call's, holds speech.
    float process(const std::array<float, kFrameSamples>& frame);
    // Lets the noise floor learn from this frame, scoring nothing. The frames primed on are the
    // first ones process() is given afterwards, which does not learn from them again.
    void prime(const std::array<float, kFrameSamples>& frame);

    // Sound frames the floor has learnt from so far (leading silence and settling frames not counted).
    std::size_t learnt() const { return learnt_; }

private:
    static constexpr std::size_t kHistoryFrames = 250;  // 4 s

    float probability_ = 0;
    std::size_t primed_ = 0;  // frames primed on, which process() is then given again
    std::size_t scored_ = 0;  // frames process() was given
    std::size_t heard_ = 0;   // frames since the first that was not digital silence
    std::size_t learnt_ = 0;  // levels written into the history
    std::array<float, kHistoryFrames> history_db_{};
    std::array<float, kHistoryFrames> scratch_{};
    std::array<float, kBandBins> band_{};   // the frame's bin powers over the speech band
    std::array<float, kBandBins> noise_{};  // the room tone's, from frames at or below the floor
    bool noise_known_ = false;
    std::array<std::complex<float>, kFrameSamples> bins_{};

    struct Features {
        float level_db, share;
        bool silent;
    };
    Features measure(const std::array<float, kFrameSamples>& frame);
    bool learn(float level_db);
    void learn_noise(float level_db, float floor_db);
    float floor_db();
    float flatness(bool silent) const;
};
}  // namespace analysis::speech_vad
