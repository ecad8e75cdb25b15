/*
 * Picks level values out of the text ffmpeg's filters print, line by line. The volumedetect
 * readers stop at the first usable value, and one is the other with a default added. The astats
 * reader collects a value from each line that reads, and normalize_rms_series_to_bins then gives
 * such a series a fixed length.
 */
#include "jobs/ffmpeg_parsers.hpp"

#include <cmath>

#include "platform/number_text.hpp"
#include "platform/text.hpp"

namespace jobs {
double parse_volumedetect_value(std::string_view text, std::string_view key) {
    return find_volumedetect_value(text, key).value_or(-100.0);
}

std::optional<double> find_volumedetect_value(std::string_view text, std::string_view key) {
    for (std::string_view line : platform::split_lines(text)) {
        auto at = line.find(key);
        if (at == std::string_view::npos) continue;
        // The key may be given with or without its colon: "mean_volume" leaves ": -23.4 dB", which
        // is cut down to "-23.4". A line whose value does not read is passed over and the search
        // goes on.
        std::string_view rest = line.substr(at + key.size());
        while (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        rest = platform::trim_white_space(rest);
        auto db = rest.find(" dB");
        if (db == std::string_view::npos) continue;
        if (auto v = platform::parse_decimal(platform::trim_white_space(rest.substr(0, db)))) return *v;
    }
    return std::nullopt;
}

namespace {
// The text after the first `sep` up to the next one, when `sep` occurs.
std::optional<std::string_view> second_piece(std::string_view rest, char sep) {
    auto first = rest.find(sep);
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view after = rest.substr(first + 1);
    return after.substr(0, after.find(sep));
}
}  // namespace

std::vector<double> parse_astats_rms_series(std::string_view text) {
    constexpr std::string_view kKey = "overall.rms_level";
    std::vector<double> series;
    for (std::string_view line : platform::split_lines(text)) {
        if (line.empty()) continue;
        // Lowering ASCII letters keeps the length, so the position found in the lowered copy also
        // holds in the original line.
        auto at = platform::ascii_lower(line).find(kKey);
        if (at == std::string::npos) continue;
        std::string_view rest = line.substr(at);
        // "Overall.RMS_level=-20.0" gives "-20.0"; the colon is tried only when no equals sign
        // follows the key.
        auto piece = second_piece(rest, '=');
        if (!piece) piece = second_piece(rest, ':');
        if (!piece) continue;
        std::string_view value = platform::trim_white_space(*piece);
        value = value.substr(0, value.find_first_of(" \t\r\n\f\v"));
        auto db = platform::parse_decimal(value);
        if (!db) continue;
        // An infinite or NaN level counts as silence and keeps its place in the series, while an
        // unreadable one adds no entry.
        series.push_back(std::isfinite(*db) ? std::pow(10.0, *db / 20.0) : 0.0);
    }
    return series;
}

std::vector<double> normalize_rms_series_to_bins(std::vector<double> series, std::size_t bins) {
    series.resize(bins, 0.0);
    return series;
}
}  // namespace jobs
