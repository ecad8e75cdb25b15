#include "analysis/speech_vad.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/vad_detector.hpp"
#include "analysis/vad_signal.hpp"

namespace analysis::speech_vad {
namespace {
constexpr double kRate = kSampleRate;
constexpr double kFrameSec = 0.016;
constexpr double kWindowSec = 60, kOverlapSec = 1;
constexpr std::size_t kShortestWindow = 1600;
constexpr double kShortestSignalSec = 0.01;
constexpr float kSpeechThreshold = 0.5f;
constexpr double kMergeSec = 0.2, kSilenceMarginSec = 0.05;
constexpr std::size_t kFrame = VoiceActivityDetector::kFrameSamples;
// Frames a window's detector learns from before it scores: 1 s of sound, time enough for the floor
// to know the room tone; leading digital silence does not count.
constexpr std::size_t kPrimeFrames = 63;

std::size_t sample_at(double seconds) {
    double s = std::floor(seconds * kRate);
    if (!(s > 0)) return 0;
    if (s >= double(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
    return std::size_t(s);
}

struct Run {
    double start = 0;
    std::vector<float> probabilities;
    Detection close(double end) const {
        float sum = 0;
        for (float p : probabilities) sum += p;
        return {start, end, double(sum / float(probabilities.size()))};
    }
};

// Frame k of samples [a, b), zero-padded past b.
void fill_frame(const std::vector<float>& samples, std::size_t a, std::size_t b, std::size_t k, std::array<float, kFrame>& frame) {
    frame.fill(0);
    std::size_t from = a + k * kFrame, to = std::min(from + kFrame, b);
    std::copy(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to), frame.begin());
}

// The detections of samples [a, b) of `samples`, a window starting at `start` seconds, with a
// fresh detector primed on the window's first second of sound.
void scan_window(const std::vector<float>& samples, std::size_t a, std::size_t b, double start,
                 std::vector<Detection>& out) {
    VoiceActivityDetector detector;
    std::array<float, kFrame> frame{};
    std::optional<Run> run;
    const std::size_t frames = (b - a + kFrame - 1) / kFrame;
    for (std::size_t k = 0; k < frames && detector.learnt() < kPrimeFrames; ++k) {
        fill_frame(samples, a, b, k, frame);
        detector.prime(frame);
    }
    for (std::size_t k = 0; k < frames; ++k) {
        fill_frame(samples, a, b, k, frame);
        float p = detector.process(frame);
        double t = double(k) * kFrameSec + start;
        if (p > kSpeechThreshold) {
            if (!run) run = Run{t, {}};
            run->probabilities.push_back(p);
        } else if (run) {
            out.push_back(run->close(t));
            run.reset();
        }
    }
    if (run) out.push_back(run->close(start + double(b - a) / kRate));
}

class VectorSource : public SignalSource {
public:
    explicit VectorSource(const std::vector<float>& samples) : samples_(samples) {}
    Result<std::size_t> read(float* out, std::size_t max) override {
        std::size_t n = std::min(max, samples_.size() - at_);
        std::copy_n(samples_.begin() + std::ptrdiff_t(at_), n, out);
        at_ += n;
        return n;
    }

private:
    const std::vector<float>& samples_;
    std::size_t at_ = 0;
};
}  // namespace

// Windows of 60 s from 0, each next one starting 1 s before the last one's end, until the one
// that reaches the end of the signal. A window's end is known before the signal's: once a sample
// past the window has arrived, the signal is longer than it. Each window is scanned as soon as it
// is complete and the samples before the next one are dropped.
void EarshotScanner::feed(const float* x, std::size_t n) {
    samples_.insert(samples_.end(), x, x + n);
    scan_ready(false);
}

EarshotScan EarshotScanner::finish() {
    scan_ready(true);
    std::stable_sort(found_.begin(), found_.end(), [](const Detection& x, const Detection& y) { return x.start < y.start; });
    return EarshotScan{merge_detections(found_), base_ + samples_.size()};
}

void EarshotScanner::scan_ready(bool ended) {
    while (!done_) {
        const std::uint64_t have = base_ + samples_.size();
        const std::size_t a = sample_at(start_);
        if (!ended && have <= std::uint64_t(sample_at(start_ + kWindowSec))) return;
        double end = start_ + kWindowSec, duration = 0;
        if (ended) {
            duration = double(have) / kRate;
            if (duration < kShortestSignalSec || !(duration - kShortestSignalSec > start_)) break;
            end = std::min(end, duration);
        }
        const std::size_t b = std::size_t(std::min<std::uint64_t>(sample_at(end), have));
        if (b <= a || b - a < kShortestWindow) break;
        scan_window(samples_, a - base_, b - base_, start_, found_);
        if (ended && end >= duration) break;
        start_ = end - kOverlapSec;
        const std::size_t drop = std::min(sample_at(start_) - base_, samples_.size());
        samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(drop));
        base_ += drop;
    }
    done_ = true;
}

Result<EarshotScan> scan_earshot(SignalSource& source) {
    EarshotScanner scanner;
    std::vector<float> chunk(16384);
    for (;;) {
        std::size_t got = TRY(source.read(chunk.data(), chunk.size()));
        if (got == 0) break;
        scanner.feed(chunk.data(), got);
    }
    return scanner.finish();
}

std::vector<Detection> scan_earshot(const std::vector<float>& samples) {
    VectorSource source(samples);
    return scan_earshot(source)->detections;
}

std::vector<Detection> merge_detections(const std::vector<Detection>& sorted) {
    std::vector<Detection> merged;
    for (const auto& d : sorted) {
        if (merged.empty() || merged.back().end + kMergeSec < d.start) {
            merged.push_back(d);
            continue;
        }
        auto& last = merged.back();
        last.end = std::max(last.end, d.end);
        last.confidence = (last.confidence + d.confidence) / 2;
    }
    return merged;
}

std::vector<TimeRange> gaps_from_speech(const std::vector<Detection>& detections, double duration) {
    if (duration <= 0) return {};
    if (detections.empty()) return {{0, duration}};
    std::vector<TimeRange> gaps;
    if (detections.front().start > kSilenceMarginSec) gaps.push_back({0, detections.front().start});
    for (std::size_t i = 1; i < detections.size(); ++i)
        if (detections[i].start > detections[i - 1].end + kSilenceMarginSec)
            gaps.push_back({detections[i - 1].end, detections[i].start});
    if (detections.back().end < duration - kSilenceMarginSec) gaps.push_back({detections.back().end, duration});
    return gaps;
}

SpeechActivityScan speech_activity_from_vad_segments(const std::vector<Detection>& detections, std::string method,
                                                     double duration) {
    SpeechActivityScan scan;
    for (const auto& d : detections) {
        scan.speech_segments.push_back({d.start, d.end, d.confidence});
        scan.activity_intervals.push_back({d.start, d.end, d.confidence});
    }
    scan.silence_periods = gaps_from_speech(detections, duration);
    scan.first_speech_start = detections.empty() ? 0 : detections.front().start;
    scan.duration_sec = duration;
    scan.method = std::move(method);
    return scan;
}
}  // namespace analysis::speech_vad
