#pragma once
// The facts two recordings must share to be joined by stream copy.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"

namespace jobs {
struct TrmAudioSignature {
    std::string codec_name = "unknown";
    std::string sample_rate = "44100";  // as ffprobe prints it
    std::int64_t channels = 1;

    bool operator==(const TrmAudioSignature&) const = default;
};

// {"channels", "codec_name", "sample_rate"}; the sample rate stays a string.
platform::json signature_to_json(const TrmAudioSignature& signature);

// The signature of the first audio stream of an ffprobe document; nothing without one. A ".trm"
// file reported with fewer than 5 channels counts as 4: the recorders always write four.
std::optional<TrmAudioSignature> audio_signature_from_probe(const platform::json& probe, const std::string& path);
}  // namespace jobs
