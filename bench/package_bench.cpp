// A package write of a long four-channel recording against the bare ffmpeg work it cannot avoid:
// the four FLAC encodes and the join, run in the same process on the same files. Two lengths
// (30 minutes and two hours) show whether memory stays flat in the length: the audio streams from
// the working files into the archive, so the writer's peak resident size should not grow with it.
//
// Data folder: TAVIK_BENCH_DATA (default: "package-data" beside this executable); the channel
// recordings are made there on the first run.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <sys/resource.h>

#include "package/package_audio.hpp"
#include "package/package_build.hpp"
#include "package/package_writer.hpp"
#include "platform/process.hpp"
#include "store/db.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path data_dir() {
    if (const char* d = std::getenv("TAVIK_BENCH_DATA")) return d;
    return fs::read_symlink("/proc/self/exe").parent_path() / "package-data";
}

void must(const Status& s) {
    if (!s) {
        fmt::print(stderr, "{}\n", s.error());
        std::exit(1);
    }
}

// A tone under quiet noise per channel, 16 kHz mono, like a courtroom channel.
std::vector<std::string> channels(int minutes) {
    std::vector<std::string> out;
    for (int k = 1; k <= 4; ++k) {
        fs::path p = data_dir() / fmt::format("{}min_ch{}.wav", minutes, k);
        if (!fs::exists(p)) {
            fs::create_directories(data_dir());
            must(tavik_package::run_ffmpeg(
                {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 fmt::format("sine=frequency={}:duration={}", 150 * k, minutes * 60), "-f", "lavfi", "-i",
                 fmt::format("anoisesrc=d={}:c=pink:r=16000:a=0.02", minutes * 60), "-filter_complex", "amix=inputs=2",
                 "-ac", "1", "-ar", "16000", p.string()}));
        }
        out.push_back(p.string());
    }
    return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void run(int minutes) {
    auto files = channels(minutes);
    fs::path work = data_dir() / "bare";
    fs::remove_all(work);
    fs::create_directories(work);

    auto bare_start = Clock::now();
    std::vector<std::string> join = {"-hide_banner", "-loglevel", "error", "-y"};
    for (int k = 0; k < 4; ++k) {
        fs::path out = work / fmt::format("ch{:02}.flac", k + 1);
        must(tavik_package::encode_to_flac(files[k], out));
        join.insert(join.end(), {"-i", out.string()});
    }
    join.insert(join.end(), {"-filter_complex", "[0:a][1:a][2:a][3:a]join=inputs=4:channel_layout=4.0[aout]", "-map",
                             "[aout]", "-c:a", "flac", "-compression_level", "8", (work / "master.flac").string()});
    must(tavik_package::run_ffmpeg(join));
    const double bare = seconds_since(bare_start);

    store::Transcript row;
    row.id = "bench";
    row.filename = "hearing.trm";
    row.source_file_path = files[0];
    row.channel_files = platform::json{{"channelPaths", files}}.dump();
    tavik_document::TavikPackageTranscriptPayload payload;
    payload.version = 2;
    payload.audioPath = files[0];
    auto db = store::open_db();
    if (!db) must(std::unexpected(db.error()));
    const fs::path target = data_dir() / fmt::format("{}min.tavik", minutes);
    fs::remove(target);

    auto start = Clock::now();
    auto built = tavik_document::build_package_files(row, payload, std::nullopt, *db, files[0],
                                                     tavik_document::compute_audio_fingerprint(row, {}));
    if (!built) must(std::unexpected(built.error()));
    const double encoded = seconds_since(start);
    must(tavik_document::write_tavik_package_atomic(target.string(), std::nullopt, built->files, false));
    const double total = seconds_since(start);
    const double archive = total - encoded;
    fmt::print("{:>4} min: bare ffmpeg {:7.1f} s | package {:7.1f} s (encode {:.1f} s, archive {:.1f} s = {:.0f}%) | "
               "ratio {:.2f}x | package {:.0f} MiB | peak resident {} MiB\n",
               minutes, bare, total, encoded, archive, 100 * archive / total, total / bare,
               static_cast<double>(fs::file_size(target)) / (1 << 20), peak_kib() / 1024);
    fs::remove_all(work);
}
}  // namespace

int main() {
    // The store and the working folders stay inside the data folder.
    fs::create_directories(data_dir() / "home");
    setenv("HOME", (data_dir() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (data_dir() / "home" / "data").c_str(), 1);
    setenv("TMPDIR", data_dir().c_str(), 1);
    run(30);
    run(120);
}
