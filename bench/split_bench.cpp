// The channel split of a one-hour four-channel TRM against the bare single ffmpeg pass the split
// once ran (five filter chains, five MP3 encodes, one process), in the same run on the same file.
// Reports wall time and CPU time (this process and its children) of each, and their ratios.
//
// The recording is generated at every run into a temporary folder and removed afterwards:
// TAVIK_BENCH_MINUTES sets its length (default 60), TAVIK_BENCH_RUNS the runs of each (default 1;
// the medians are reported).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <sys/resource.h>
#include <vector>

#include "audio/channel_split.hpp"
#include "jobs/ffmpeg_gate.hpp"
#include "platform/app.hpp"
#include "platform/runtime.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

void must(bool ok, const std::string& what) {
    if (!ok) {
        fmt::print(stderr, "failed: {}\n", what);
        std::exit(1);
    }
}

bool ffmpeg(std::initializer_list<std::string> args) {
    auto status = jobs::ffmpeg_command(args).status();
    return status && status->success();
}

// Four speakers at different levels, each talking in bursts over quiet room noise, as a court
// recorder writes them: AAC in an MP4 container. One minute is made and looped by stream copy.
std::string make_trm(const fs::path& dir, int minutes) {
    const std::string minute = (dir / "minute.trm").string(), trm = (dir / "hearing.trm").string();
    std::string graph;
    const char* levels[] = {"0.30", "0.12", "0.05", "0.02"};
    for (int c = 0; c < 4; ++c)
        graph += fmt::format("anoisesrc=d=60:c=pink:r=44100:a={}:seed={},volume='gt(sin(t*{}+{}),0)':eval=frame[s{}];"
                             "anoisesrc=d=60:c=brown:r=44100:a=0.003:seed={}[n{}];[s{}][n{}]amix=inputs=2[c{}];",
                             levels[c], c + 1, 0.7 + 0.3 * c, c, c, c + 11, c, c, c, c);
    graph += "[c0][c1][c2][c3]join=inputs=4:channel_layout=4.0[a]";
    must(ffmpeg({"-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph, "-map", "[a]", "-c:a", "aac", "-b:a",
                 "192k", "-f", "mp4", minute}),
         "the minute of recording");
    must(ffmpeg({"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", std::to_string(minutes - 1), "-i", minute,
                 "-c", "copy", "-f", "mp4", trm}),
         "the looped recording");
    return trm;
}

double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

template <class F>
Cost measure(F&& work) {
    const double cpu = cpu_seconds();
    const auto start = Clock::now();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds() - cpu};
}

// The line the split ran before its work was spread: every file from one process.
void bare_single_pass(const std::string& trm, double duration, const fs::path& out) {
    fs::create_directories(out);
    std::string graph;
    for (int i = 0; i < 4; ++i) graph += audio::split_channel_chain(i, duration) + fmt::format("[ch{}];", i);
    graph += audio::split_mix_chain(4, duration) + "[mix]";
    platform::Command pass = jobs::ffmpeg_command({"-hide_banner", "-loglevel", "error", "-y", "-i", trm, "-filter_complex", graph});
    for (int i = 0; i < 4; ++i)
        pass.args({"-map", fmt::format("[ch{}]", i), "-c:a", "libmp3lame", "-q:a", "2", (out / fmt::format("ch{}.mp3", i + 1)).string()});
    pass.args({"-map", "[mix]", "-c:a", "libmp3lame", "-q:a", "2", (out / "all_mix.mp3").string()});
    auto status = pass.status();
    must(status && status->success(), "the bare single pass");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main() {
    const int minutes = env_int("TAVIK_BENCH_MINUTES", 60), runs = std::max(1, env_int("TAVIK_BENCH_RUNS", 1));
    char tmpl[] = "/tmp/tavik_split_bench_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("TMPDIR", dir.c_str(), 1);  // the split's own folders land here too
    setenv("HOME", dir.c_str(), 1);

    fmt::print("making a {}-minute four-channel recording in {}\n", minutes, dir.string());
    const std::string trm = make_trm(dir, minutes);
    const double duration = minutes * 60.0;

    platform::Runtime runtime;
    platform::App app(runtime);
    jobs::FfmpegGate gate;
    std::vector<double> bare_wall, bare_cpu, split_wall, split_cpu;
    for (int r = 0; r < runs; ++r) {
        Cost bare = measure([&] { bare_single_pass(trm, duration, dir / "bare"); });
        Cost split = measure([&] {
            auto record = audio::split_audio_channels_impl(app, gate, {trm, std::nullopt, std::nullopt});
            must(record.has_value(), record ? "" : record.error());
            fmt::print("split: passes={} asrMixNormalized={} primaryChannel={}\n", (*record)["ffmpegPassCount"].dump(),
                       (*record)["asrMixNormalized"].dump(), (*record)["primaryChannel"].dump());
        });
        fmt::print("run {}: bare {:.1f} s wall {:.1f} s cpu; split {:.1f} s wall {:.1f} s cpu\n", r + 1, bare.wall, bare.cpu,
                   split.wall, split.cpu);
        bare_wall.push_back(bare.wall);
        bare_cpu.push_back(bare.cpu);
        split_wall.push_back(split.wall);
        split_cpu.push_back(split.cpu);
    }
    fmt::print("split / bare single pass: wall {:.2f}x, cpu {:.2f}x (medians of {})\n",
               median(split_wall) / median(bare_wall), median(split_cpu) / median(bare_cpu), runs);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
