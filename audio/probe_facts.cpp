#include "audio/probe_facts.hpp"

#include <cmath>
#include <optional>

#include "platform/number_text.hpp"

namespace audio {
using platform::json;

const json* first_audio_stream(const json& probe) {
    auto streams = probe.find("streams");
    if (streams == probe.end() || !streams->is_array()) return nullptr;
    for (const auto& s : *streams)
        if (s.is_object() && s.contains("codec_type") && s["codec_type"] == "audio") return &s;
    return nullptr;
}

double probed_duration(const json& probe) {
    auto format = probe.find("format");
    if (format == probe.end() || !format->is_object()) return 0;
    auto d = format->find("duration");
    if (d == format->end()) return 0;
    std::optional<double> value;
    if (d->is_number()) value = d->get<double>();
    else if (d->is_string()) value = platform::parse_decimal(d->get<std::string>());
    return value && std::isfinite(*value) ? *value : 0;
}
}  // namespace audio
