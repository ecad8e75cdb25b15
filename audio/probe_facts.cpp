/*
 * Reads the audio stream, duration and channel count out of ffprobe's JSON, checking the type of
 * an entry before using it. The stream found by first_audio_stream is what probed_channels
 * expects. Missing entries give null, zero or nothing; only an excessive channel count is an
 * error.
 */
#include "audio/probe_facts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "platform/number_text.hpp"

namespace audio {
using platform::json;

// The pointer refers into probe, so it is valid only while probe lives unchanged.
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

Result<std::optional<std::int64_t>> probed_channels(const json& stream, const std::string& path) {
    auto c = stream.find("channels");
    if (c == stream.end() || !c->is_number_integer()) return std::nullopt;
    // Unsigned values are compared as unsigned: 18446744073709551615 would read as -1 when signed
    // and slip under the limit.
    if (c->is_number_unsigned() ? c->get<std::uint64_t>() > std::uint64_t(kMaxChannels) : c->get<std::int64_t>() > kMaxChannels)
        return fail(fmt::format("{} reports {} channels; at most {} can be handled", path, c->dump(), kMaxChannels));
    // Below the 32-bit range a count would wrap when narrowed; it means no channels all the same.
    return std::optional(std::max<std::int64_t>(c->get<std::int64_t>(), std::numeric_limits<std::int32_t>::min()));
}
}  // namespace audio
