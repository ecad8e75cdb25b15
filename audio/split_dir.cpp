/*
 * Names, creates and guards the folders that a channel split writes to. A split for a transcript
 * gets a stable folder, a readable stem plus a hash of the recording's path, so splitting the same
 * path again lands in the same place. A split without a transcript claims a new temporary folder.
 * Both hand back a canonical path, the form lock_split_folder takes as its key, so a caller gets
 * the folder first and then the lock.
 */
#include "audio/split_dir.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/siphash.hpp"
#include "platform/time.hpp"
#include "store/paths.hpp"

namespace audio {
namespace fs = std::filesystem;

namespace {
constexpr std::size_t kStemCharacters = 80;
constexpr int kTempFolderTries = 1000;
constexpr mode_t kPrivateFolderMode = 0700;

bool kept_as_is(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
bool continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string split_folder_stem(const std::string& trm_path) {
    const std::string stem = platform::usable_stem(trm_path).value_or("trm");
    std::string out;
    std::size_t characters = 0;
    // Characters are counted by their first byte: "Müller 1" becomes "M_ller_1", as the first byte
    // of "ü" gives "_" and its second is skipped. The result is plain ASCII, so the cut at 80
    // cannot split a character.
    for (std::size_t i = 0; i < stem.size() && characters < kStemCharacters; ++i) {
        const auto c = static_cast<unsigned char>(stem[i]);
        if (continuation_byte(c)) continue;  // the rest of a character already replaced
        ++characters;
        out += kept_as_is(c) ? static_cast<char>(c) : '_';
    }
    return out;
}

Result<std::string> trm_split_working_dir(const std::string& transcript_id, const std::string& trm_path) {
    const fs::path base = fs::path(TRY(store::get_transcript_dir(transcript_id))) / "trm_split";
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) return fail("Failed to create trm_split base: " + platform::io_error_message(ec));

    std::string hashed = platform::lossy_utf8(trm_path);
    // 0xFF never occurs in UTF-8, so it marks the end of the path. It is part of the hash input:
    // leaving it out would change the folder names.
    hashed += '\xff';
    const fs::path dir = base / fmt::format("{}_{:016x}", split_folder_stem(trm_path), platform::siphash13_zero_key(hashed));
    fs::create_directories(dir, ec);
    if (ec) return fail("Failed to create TRM split dir: " + platform::io_error_message(ec));
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) return fail("Failed to canonicalize TRM split dir: " + platform::io_error_message(ec));
    return canonical.string();
}

Result<std::string> claim_temp_split_dir() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    const std::string name = fmt::format("tavik_channels_{}", platform::unix_seconds_now());
    fs::path dir;
    // mkdir tests and claims a name in one step, while create_directories would accept a folder
    // that another split already holds. The suffixes run from none through "_1" to "_999".
    for (int n = 0; n < kTempFolderTries; ++n) {
        dir = tmp / (n == 0 ? name : fmt::format("{}_{}", name, n));
        fs::create_directories(dir.parent_path(), ec);
        if (ec) break;
        // Owner-only: the folder is in the temporary directory that every user can read.
        if (::mkdir(dir.c_str(), kPrivateFolderMode) == 0) break;
        if (errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            break;
        }
        dir.clear();
    }
    // An empty dir means that the last try met a taken name too, so the tries have run out.
    if (!ec && dir.empty()) ec = std::make_error_code(std::errc::file_exists);
    if (ec) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels create_dir_all failed: " + platform::io_error_message(ec));
        return fail("Failed to create dir: " + platform::io_error_message(ec));
    }
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) {
        platform::log::error(platform::log::tags::kAudio, "split_audio_channels canonicalize failed: " + platform::io_error_message(ec));
        return fail("Failed to canonicalize output dir: " + platform::io_error_message(ec));
    }
    return canonical.string();
}

platform::KeyedMutex::Guard lock_split_folder(const std::string& canonical_dir) {
    // Static, so that callers share one set of locks. Two spellings of one folder would be two
    // keys.
    static platform::KeyedMutex folders;
    return folders.lock(canonical_dir);
}
}  // namespace audio
