/*
 * Reduces an ffprobe document to the few facts of its first audio stream, and turns those into
 * JSON. A field that is missing or of the wrong type keeps the struct's default.
 */
#include "jobs/trm_signature.hpp"

#include "platform/text.hpp"

namespace jobs {
platform::json signature_to_json(const TrmAudioSignature& s) {
    return platform::json{{"channels", s.channels}, {"codec_name", s.codec_name}, {"sample_rate", s.sample_rate}};
}

std::optional<TrmAudioSignature> audio_signature_from_probe(const platform::json& probe, const std::string& path) {
    auto streams = probe.find("streams");
    if (streams == probe.end() || !streams->is_array()) return std::nullopt;
    for (const auto& stream : *streams) {
        auto type = stream.find("codec_type");
        if (type == stream.end() || *type != "audio") continue;
        TrmAudioSignature sig;
        if (auto ch = stream.find("channels"); ch != stream.end() && ch->is_number_integer()) {
            // Converting a larger unsigned count to a signed one would make it negative, so it
            // counts as 1.
            if (ch->is_number_unsigned() && ch->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) sig.channels = 1;
            else sig.channels = ch->get<std::int64_t>();
        }
        // Runs after the count is read, so a missing count, still 1 here, also becomes 4, while 6
        // stays 6.
        if (platform::ends_with_ignoring_ascii_case(path, ".trm") && sig.channels < 5) sig.channels = 4;
        if (auto c = stream.find("codec_name"); c != stream.end() && c->is_string()) sig.codec_name = c->get<std::string>();
        if (auto r = stream.find("sample_rate"); r != stream.end() && r->is_string()) sig.sample_rate = r->get<std::string>();
        return sig;
    }
    return std::nullopt;
}
}  // namespace jobs
