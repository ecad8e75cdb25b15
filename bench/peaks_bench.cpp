// Peak decoding against ffmpeg's own decode of the same file ("ffmpeg -v quiet -i FILE -f null -"),
// which is the floor: the decoder cannot be faster than the library it uses. Two recordings, made
// once per data folder with ffmpeg: three hours of mono MP3 and one hour of four-channel TRM (AAC
// in MP4). After the runs a summary gives the time ratios (wall clock and CPU) and peak memory.
//
// Data folder: TAVIK_BENCH_DATA (default: the folder "peaks-data" beside this executable).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <sys/resource.h>

#include "analysis/waveform_peaks.hpp"
#include "platform/process.hpp"

namespace {
namespace fs = std::filesystem;

// The default is found through the executable's own link, so it doesn't depend on the directory
// the benchmark is started from.
fs::path data_dir() {
    if (const char* d = std::getenv("TAVIK_BENCH_DATA")) return d;
    return fs::read_symlink("/proc/self/exe").parent_path() / "peaks-data";
}

// Runs one ffmpeg command that makes a recording and ends the whole process if it fails, since
// nothing can be measured without its input. With -y, a piece left by an earlier run is
// overwritten instead of prompting.
void run_ffmpeg(const std::vector<std::string>& args) {
    platform::Command cmd("ffmpeg");
    cmd.args({"-nostdin", "-v", "error", "-y"}).args(args);
    auto r = cmd.output();
    if (!r || !r->status.success()) {
        fmt::print(stderr, "ffmpeg failed: {}\n", r ? r->stderr_bytes : r.error());
        std::exit(1);
    }
}

// Noise whose level swells and fades, so the peaks differ from bin to bin.
constexpr const char* kLevels = "volume='0.2+0.8*abs(sin(t/4))':eval=frame";

// Ten minutes encoded once, then copied end to end: a long file without a long encode.
fs::path make_long(const std::string& name, int copies, const std::vector<std::string>& piece_args, const std::string& format) {
    fs::path out = data_dir() / name;
    // An existing file is reused on its name alone, so a change to the encoding arguments takes
    // effect only after the old file is deleted.
    if (fs::exists(out)) return out;
    fs::create_directories(data_dir());
    fs::path piece = data_dir() / ("piece-" + name);
    std::vector<std::string> args{"-f", "lavfi", "-i", "anoisesrc=d=600:c=pink:r=44100:a=0.3"};
    args.insert(args.end(), piece_args.begin(), piece_args.end());
    // The container is named explicitly because ffmpeg would otherwise choose it from the
    // extension, and ".trm" is not one it knows.
    args.insert(args.end(), {"-f", format, piece.string()});
    run_ffmpeg(args);
    fs::path list = data_dir() / ("list-" + name + ".txt");
    {
        std::FILE* f = std::fopen(list.c_str(), "w");
        for (int i = 0; i < copies; ++i) fmt::print(f, "file '{}'\n", piece.string());
        std::fclose(f);
    }
    // The concat demuxer rejects absolute paths unless -safe is 0. Stream copy joins the pieces
    // without encoding them again.
    run_ffmpeg({"-f", "concat", "-safe", "0", "-i", list.string(), "-c", "copy", "-f", format, out.string()});
    fs::remove(piece);
    fs::remove(list);
    return out;
}

const fs::path& mp3_3h() {
    // The static makes the file on the first call, and later calls return the same path. 18 copies
    // of 600 s give 10800 s, or three hours.
    static fs::path p = make_long("three-hours-mono.mp3", 18, {"-af", std::string(kLevels), "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"}, "mp3");
    return p;
}
const fs::path& trm_1h() {
    // The mono noise is split into four identical channels and joined as layout 4.0; 6 copies of
    // 600 s make one hour.
    static fs::path p = make_long("one-hour-four-channels.trm", 6,
                                  {"-filter_complex", std::string("[0:a]") + kLevels + ",asplit=4[a][b][c][d];[a][b][c][d]join=inputs=4:channel_layout=4.0",
                                   "-c:a", "aac", "-b:a", "192k"},
                                  "mp4");
    return p;
}

// Counts the calling thread only, so work done on other threads doesn't show in this figure.
double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
// User plus system time of child processes that have ended and been waited for. A difference
// between two readings covers a command only if it finished in between.
double children_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Sums over all runs of one key; print_summary divides them by the run count.
struct Measured {
    double wall = 0, cpu = 0;
    int runs = 0;
};
std::map<std::string, Measured> results;

// Times each call of the work and adds it to the totals under the key. The child flag picks the
// CPU clock: children for an ffmpeg process, this thread for decoding in-process.
template <class F>
void measure(benchmark::State& state, const std::string& key, bool child, F work) {
    for (auto _ : state) {
        double cpu0 = child ? children_cpu_s() : thread_cpu_s();
        auto t0 = std::chrono::steady_clock::now();
        work();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = (child ? children_cpu_s() : thread_cpu_s()) - cpu0;
        // Supplies the time that UseManualTime reports, so both clock readings stay outside the
        // measured span.
        state.SetIterationTime(wall);
        auto& m = results[key];
        m.wall += wall;
        m.cpu += cpu;
        ++m.runs;
        state.counters["cpu_s"] = cpu;
    }
}

void ffmpeg_floor(benchmark::State& state, const fs::path& file, const std::string& key) {
    measure(state, key, true, [&] {
        auto r = platform::Command("ffmpeg").args({"-v", "quiet", "-i", file.string(), "-f", "null", "-"}).output();
        if (!r || !r->status.success()) state.SkipWithError("ffmpeg failed");
    });
}

void BM_FfmpegNull_Mp3(benchmark::State& s) { ffmpeg_floor(s, mp3_3h(), "mp3 ffmpeg"); }
void BM_MixPeaks_Mp3(benchmark::State& s) {
    measure(s, "mp3 mix peaks", false, [&] {
        auto r = analysis::decode_waveform_dto_from_path_sync(mp3_3h(), std::nullopt);
        if (!r) s.SkipWithError(r.error().c_str());
    });
}
void BM_FfmpegNull_Trm(benchmark::State& s) { ffmpeg_floor(s, trm_1h(), "trm ffmpeg"); }
void BM_MixPeaks_Trm(benchmark::State& s) {
    measure(s, "trm mix peaks", false, [&] {
        auto r = analysis::decode_waveform_dto_from_path_sync(trm_1h(), std::nullopt);
        if (!r) s.SkipWithError(r.error().c_str());
    });
}
void BM_ChannelPeaks_Trm(benchmark::State& s) {
    measure(s, "trm channel peaks", false, [&] {
        auto r = analysis::compute_waveform_peaks_for_channel_sync(trm_1h(), 2, std::nullopt);
        if (!r) s.SkipWithError(r.error().c_str());
    });
}

// Two fixed iterations keep the library from repeating such long decodes until its timings settle.
// Benchmarks run in the order registered below.
#define PEAKS_BENCH(fn) BENCHMARK(fn)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond)
PEAKS_BENCH(BM_FfmpegNull_Mp3);
PEAKS_BENCH(BM_MixPeaks_Mp3);
PEAKS_BENCH(BM_FfmpegNull_Trm);
PEAKS_BENCH(BM_MixPeaks_Trm);
PEAKS_BENCH(BM_ChannelPeaks_Trm);

void print_summary() {
    auto avg = [](const Measured& m, bool cpu) { return m.runs ? (cpu ? m.cpu : m.wall) / m.runs : 0.0; };
    // The keys must match those passed to measure. A pair with a missing side, as after a
    // benchmark filter, prints nothing; the count check comes first because indexing the map would
    // insert an empty entry. An average of 6 s against 4 s for ffmpeg prints as 1.50x.
    auto ratio = [&](const std::string& ours, const std::string& floor) {
        if (!results.count(ours) || !results.count(floor)) return;
        const auto& a = results[ours];
        const auto& b = results[floor];
        fmt::print("{:<20} {:7.2f} s wall ({:.2f}x of ffmpeg {:.2f} s), {:7.2f} s CPU ({:.2f}x of ffmpeg {:.2f} s)\n", ours,
                   avg(a, false), avg(a, false) / avg(b, false), avg(b, false), avg(a, true), avg(a, true) / avg(b, true),
                   avg(b, true));
    };
    fmt::print("\nPeak decoding against ffmpeg's decode of the same file:\n");
    ratio("mp3 mix peaks", "mp3 ffmpeg");
    ratio("trm mix peaks", "trm ffmpeg");
    ratio("trm channel peaks", "trm ffmpeg");
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    // For children, the peak is that of the largest single process, not a sum, and on a first run
    // it also covers the ffmpeg runs that made the recordings. Linux reports KiB, hence the
    // division by 1024.
    getrusage(RUSAGE_CHILDREN, &children);
    fmt::print("peak resident memory: this process {} MiB, largest child {} MiB\n", self.ru_maxrss / 1024,
               children.ru_maxrss / 1024);
}
}  // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it recognises from argv, so whatever remains is reported as an
    // error before any recording is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Made before the first run, so no measurement includes it.
    mp3_3h();
    trm_1h();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
