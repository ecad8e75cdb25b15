#pragma once
// Speech found in a 16 kHz mono signal by the frame detector: the signal is cut into 60 s windows
// that overlap by 1 s, each analysed by a fresh detector, primed on the window's first second of
// sound, so no state crosses a window; runs of frames above probability 0.5 become detections.
// Detections closer than 0.2 s are merged.
#include <cstdint>
#include <vector>

#include "platform/result.hpp"

#include "analysis/speech_activity.hpp"

namespace analysis::speech_vad {
struct Detection {
    double start = 0;
    double end = 0;
    double confidence = 0;  // the mean probability of the run's frames (merges average pairwise)
};

// The 16 kHz mono signal, read in order; read() answers 0 at its end.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    virtual Result<std::size_t> read(float* out, std::size_t max) = 0;
};

struct EarshotScan {
    std::vector<Detection> detections;
    std::uint64_t samples = 0;  // the signal's length
};

// The scan fed with the signal as it comes: only the window being filled is kept, so memory does
// not grow with the length of the signal.
class EarshotScanner {
public:
    void feed(const float* samples, std::size_t n);
    EarshotScan finish();

private:
    void scan_ready(bool ended);

    std::vector<float> samples_;  // from absolute index base_ on
    std::uint64_t base_ = 0;
    double start_ = 0;            // of the next window, in seconds
    bool done_ = false;
    std::vector<Detection> found_;
};

// Detections in time order, merged. A signal under 0.01 s, or whose only window is under 0.1 s,
// has none. The source is read block by block into an EarshotScanner; its error ends the scan.
Result<EarshotScan> scan_earshot(SignalSource& source);
std::vector<Detection> scan_earshot(const std::vector<float>& samples);
// Merges sorted detections that lie 0.2 s or less apart.
std::vector<Detection> merge_detections(const std::vector<Detection>& sorted);

// The silences around and between sorted detections, ignoring gaps of 0.05 s or less.
std::vector<TimeRange> gaps_from_speech(const std::vector<Detection>& detections, double duration);

// One segment and one activity interval per detection (level = confidence), the gaps as silences.
SpeechActivityScan speech_activity_from_vad_segments(const std::vector<Detection>& detections, std::string method,
                                                     double duration);
}  // namespace analysis::speech_vad
