/*
 * Turns a recording into a new MP3 in the temporary folder, either one channel scaled by a gain or
 * all channels scaled and mixed. Both ways check their numbers before anything runs, build an
 * ffmpeg filter graph and let ffmpeg write to a partial file. That file gets its final name only
 * after a successful exit, so a failed run leaves nothing under the name a caller would look for.
 */
#include "audio/channel_gain.hpp"

#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "jobs/ffmpeg_gate.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/number_text.hpp"
#include "platform/partial_file.hpp"
#include "platform/uuid.hpp"

namespace audio {
namespace fs = std::filesystem;
using platform::shortest_decimal;

namespace {
// Letters of any script and every kind of number count; so does "-".
bool keeps_in_stem(UChar32 c) {
    // The hyphen needs its own test because it is neither a letter nor a number. An underscore
    // needs none, as it is replaced by itself.
    if (c == '-') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The boosts as the log lists them: "[1.0, 2.5]", whole numbers with their ".0".
std::string boost_list(const std::vector<double>& boosts) {
    std::string out = "[";
    for (std::size_t i = 0; i < boosts.size(); ++i) {
        std::string n = shortest_decimal(boosts[i]);
        if (n.find('.') == std::string::npos) n += ".0";
        out += (i ? ", " : "") + n;
    }
    return out + "]";
}

std::int64_t unix_seconds_now() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives a negative count; 0 keeps a minus sign out of the file name.
    return s < 0 ? 0 : s;
}
}  // namespace

Result<std::string> export_channel_with_gain(const std::string& path, std::int32_t channel_index, double gain) {
    platform::log::info(platform::log::tags::kAudio, fmt::format("export_channel_with_gain file={} channel={} gain={}", path, channel_index,
                                    shortest_decimal(gain)));
    if (channel_index < 0) {
        platform::log::error(platform::log::tags::kAudio, "export_channel_with_gain invalid channel_index");
        return fail("channel_index must be >= 0");
    }
    // Written as !(gain > 0) so that NaN is refused too. Exactly 10 passes, 0 does not.
    if (!(gain > 0) || gain > 10) {
        platform::log::error(platform::log::tags::kAudio, "export_channel_with_gain invalid gain");
        return fail("gain must be in (0, 10]");
    }
    // The name shows the gain with two decimals while the filter gets four: 1.234 appears as 1.23
    // but is applied as 1.2340. The UUID, not the gain, keeps two exports apart.
    const fs::path out =
        fs::temp_directory_path() / fmt::format("tavik_ch{}_gain_{:.2f}_{}.mp3", channel_index, gain, platform::uuid_v4());
    platform::PartialFile partial = platform::PartialFile::beside(out);
    auto status = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", path, "-filter_complex",
                                        fmt::format("[0:a]pan=mono|c0=c{},volume={:.4f}[a]", channel_index, gain), "-map",
                                        "[a]", "-ar", "48000", "-c:a", "libmp3lame", "-q:a", "2", partial.path()})
                      .status();
    // No status means the run itself failed and carries an error text; a status without success
    // means ffmpeg ran and gave up.
    if (!status) {
        std::string message = "ffmpeg export_channel_with_gain failed: " + status.error();
        platform::log::error(platform::log::tags::kAudio, "" + message);
        return fail(message);
    }
    if (!status->success()) {
        platform::log::error(platform::log::tags::kAudio, "export_channel_with_gain ffmpeg exited with error");
        return fail("ffmpeg export exited with error");
    }
    TRY_STATUS(partial.publish_over(out));
    platform::log::info(platform::log::tags::kAudio, "export_channel_with_gain OK out=" + out.string());
    return out.string();
}

std::string boosted_output_stem(const std::string& path) {
    const std::string stem = platform::usable_stem(path).value_or("audio");
    std::string out;
    // Walks code points, not bytes: U8_NEXT moves i past one whole character, so a replaced one
    // gives a single underscore whatever its length. Ill-formed UTF-8 sets c negative and becomes
    // an underscore as well. The stem "Zoë 2.mix" gives "Zoë_2_mix".
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(stem.size()); i < n;) {
        const std::int32_t begin = i;
        UChar32 c;
        U8_NEXT(stem.data(), i, n, c);
        if (c >= 0 && keeps_in_stem(c)) out.append(stem, begin, i - begin);
        else out += '_';
    }
    return out.empty() ? "audio" : out;
}

// amix keeps its default scaling here, so each of n inputs enters at about 1/n: with four
// channels, a boost of 2 leaves that channel at about half its source level. A channel boosted by
// 0 still counts as an input.
std::string boost_filter_graph(const std::vector<double>& boosts) {
    std::string graph, labels;
    for (std::size_t i = 0; i < boosts.size(); ++i) {
        graph += fmt::format("[0:a]pan=mono|c0=c{},volume={:.4f}[ch{}];", i, boosts[i], i);
        labels += fmt::format("[ch{}]", i);
    }
    return graph + labels + fmt::format("amix=inputs={}:duration=longest[out]", boosts.size());
}

Result<std::string> remix_with_channel_boosts(const std::string& path, const std::vector<double>& boosts) {
    if (boosts.empty()) return fail("boosts array must not be empty");
    // The range test is written positively so that NaN fails it. Unlike in the single-channel
    // export, 0 is allowed and mutes the channel.
    for (std::size_t i = 0; i < boosts.size(); ++i)
        if (!(boosts[i] >= 0 && boosts[i] <= 10))
            return fail(fmt::format("boost for channel {} must be in [0, 10], got {}", i, shortest_decimal(boosts[i])));

    const std::int64_t seconds = unix_seconds_now();
    const fs::path folder = fs::temp_directory_path() / "tavik_outputs";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // Written under a hidden name and named only when complete. Two remixes of same-named files
    // within one second would share a name, and the first caller would import the second one's
    // audio: the later one gets a "_1".
    platform::PartialFile partial(folder, fmt::format("{}_boosted_{}", boosted_output_stem(path), seconds), ".mp3");
    const std::string graph = boost_filter_graph(boosts);
    platform::log::info(platform::log::tags::kAudio, fmt::format("remix_with_channel_boosts {} channels, boosts={}, filter={}",
                                    boosts.size(), boost_list(boosts), graph));

    auto status = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", path, "-filter_complex", graph,
                                        "-map", "[out]", "-c:a", "libmp3lame", "-q:a", "2", partial.path()})
                      .status();
    if (!status) return fail("ffmpeg remix_with_channel_boosts failed: " + status.error());
    if (!status->success()) return fail("ffmpeg remix exited with error");
    // The name is settled only here and may carry a suffix, so callers must use the returned path
    // and not rebuild it.
    const std::string out = TRY(partial.publish_as_free_name());
    platform::log::info(platform::log::tags::kAudio, "remix_with_channel_boosts output: " + out);
    return out;
}
}  // namespace audio
