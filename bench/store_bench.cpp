// The transcript list and the editor load through the dispatcher, against the bare SQLite query of
// the same columns, on a database of transcripts with realistically large JSON columns. The light
// list also runs against the statement it once used: the same columns and flags read from the
// transcripts table itself, which walks every large value.
//
// Size: TAVIK_BENCH_ROWS transcripts (default 5000) of TAVIK_BENCH_WORDS words each (default
// 30000). The database is built once per run in a temporary HOME and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <future>
#include <random>
#include <sqlite3.h>

#include "core/dispatcher.hpp"
#include "core/handlers.hpp"
#include "core/setup.hpp"
#include "platform/runtime.hpp"
#include "store/db.hpp"
#include "store/editor_load.hpp"
#include "store/paths.hpp"
#include "store/schema.hpp"
#include "store/transcript.hpp"
#include "store/transcript_lists.hpp"

namespace {
namespace fs = std::filesystem;

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// The words of a transcript as the recogniser delivers them.
std::string words_json(std::mt19937& rng, int words) {
    static const char* vocabulary[] = {"the", "court", "hearing", "defendant", "your", "honour", "objection",
                                       "sustained", "witness", "evidence", "I", "was", "there", "on", "Tuesday"};
    std::uniform_real_distribution<double> conf(0.6, 1.0);
    std::string out = "[";
    double t = 0;
    for (int i = 0; i < words; ++i) {
        double len = 0.2 + (rng() % 50) / 100.0;
        out += fmt::format(R"({}{{"start":{:.3f},"end":{:.3f},"word":"{}","speaker":"SPEAKER_{:02}","confidence":{:.3f}}})",
                           i ? "," : "", t, t + len, vocabulary[rng() % std::size(vocabulary)], rng() % 4, conf(rng));
        t += len + 0.05;
    }
    return out + "]";
}

// Peaks of four channels, 2000 bins each.
std::string peaks_json(std::mt19937& rng) {
    std::string out = "{";
    for (int ch = 0; ch < 4; ++ch) {
        std::string mins, maxs;
        for (int b = 0; b < 2000; ++b) {
            int v = static_cast<int>(rng() % 1000);
            mins += fmt::format("{}-0.{:03}", b ? "," : "", v);
            maxs += fmt::format("{}0.{:03}", b ? "," : "", v);
        }
        out += fmt::format(R"({}"{}":{{"bins":2000,"min":[{}],"max":[{}]}})", ch ? "," : "", ch, mins, maxs);
    }
    return out + "}";
}

std::string volume_json(std::mt19937& rng) {
    std::string out = "[";
    for (int ch = 0; ch < 4; ++ch) {
        std::string rms;
        for (int b = 0; b < 1000; ++b) rms += fmt::format("{}{:.4f}", b ? "," : "", (rng() % 10000) / 10000.0);
        out += fmt::format(R"({}{{"channel":{},"rms":[{}]}})", ch ? "," : "", ch, rms);
    }
    return out + "]";
}

std::string timing_json(int events) {
    std::string out = "[";
    for (int i = 0; i < events; ++i)
        out += fmt::format(R"({}{{"event":"step","name":"asr-{}","ms":{},"at":"2026-01-01T00:00:{:02}+00:00"}})",
                           i ? "," : "", i, 1000 + i, i % 60);
    return out + "]";
}

struct Fixture {
    std::string home;
    std::string editor_id;
    platform::Runtime runtime;
    platform::App app{runtime};
    std::unique_ptr<core::Dispatcher> dispatcher;

    Fixture() {
        char tmpl[] = "/tmp/tavik_bench_XXXXXX";
        home = mkdtemp(tmpl);
        setenv("HOME", home.c_str(), 1);
        build_database(env_int("TAVIK_BENCH_ROWS", 5000), env_int("TAVIK_BENCH_WORDS", 30000));
        core::register_core_state(app);
        dispatcher = std::make_unique<core::Dispatcher>(app, core::build_handler_table());
    }
    ~Fixture() {
        dispatcher.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    void build_database(int rows, int words) {
        std::mt19937 rng(7);
        // Built without a journal: the database is gigabytes and only this process uses it now.
        const std::string path = *store::resolve_db_path();
        auto db = *store::Db::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        (void)db.exec_batch("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        (void)store::ensure_zevuzoreduz_table(db);
        (void)store::ensure_list_light_table(db);  // kept by its triggers from the first row, as in use
        auto tx = *db.begin_immediate();
        auto st = *db.prepare(
            "INSERT INTO simple_zevuzoreduz (id, filename, status, created_at, duration, full_text, raw_json, "
            "file_url, step_results, channel_files, chunk_progress, case_title, word_count_final, "
            "channel_peaks_json, channel_volume_data, overtalk_regions, usage_events, timing_events_json, "
            "total_ai_cost_usd) VALUES (?1, ?2, 'COMPLETED', ?3, 5400.5, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
            "?13, ?14, ?15, ?16, 1.25)");
        // A few distinct texts, reused across rows, keep the build quick; each row still stores its own copy.
        const std::string words_a = words_json(rng, words), words_b = words_json(rng, words);
        const std::string peaks = peaks_json(rng), volume = volume_json(rng), timing = timing_json(200);
        const std::string full_text(static_cast<size_t>(words) * 7, 'x');
        for (int i = 0; i < rows; ++i) {
            std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", i);
            if (i == rows / 2) editor_id = id;
            (void)st.bind_all(id, fmt::format("hearing-{}.trm", i),
                              fmt::format("2026-{:02}-{:02}T10:00:00+00:00", 1 + i % 12, 1 + i % 28), full_text,
                              i % 2 ? words_a : words_b, "/media/hearing.mp3", R"([{"step":"asr","ok":true}])",
                              R"({"mix":"/media/mix.mp3"})", R"({"done":12,"total":12})", "R v Smith",
                              std::int64_t{words}, peaks, volume, R"([{"start":1.0,"end":2.5}])",
                              R"([{"model":"llm","cost":0.01}])", timing);
            (void)st.execute();
            (void)st.reset();
        }
        (void)tx.commit();
        (void)db.exec_batch("PRAGMA journal_mode=WAL");
    }

    commands::Reply invoke(const std::string& name, platform::json args) {
        std::promise<Result<commands::Reply>> done;
        auto fut = done.get_future();
        dispatcher->dispatch(name, std::move(args), [&](Result<commands::Reply> r) { done.set_value(std::move(r)); });
        auto r = fut.get();
        if (!r) throw std::runtime_error(r.error());
        return *r;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Steps the statement and copies every column out, the least any reader of the rows must do.
size_t bare_query(const std::string& sql, const std::string* id) {
    sqlite3* db = nullptr;
    std::string path = fixture().home + "/.local/share/Kestrin/tavik.db";
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (id) sqlite3_bind_text(st, 1, id->c_str(), -1, SQLITE_TRANSIENT);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                std::string v(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
                bytes += v.size();
            } else {
                bytes += static_cast<size_t>(sqlite3_column_int64(st, c));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return bytes;
}

void BM_SummaryLightDispatcher(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.invoke("get_all_zevuzoreduz_summary_light", platform::json::object()));
}

void BM_SummaryLightBareSqlite(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(bare_query(store::summary_light_statement(), nullptr));
}

void BM_SummaryLightOldQuery(benchmark::State& state) {
    fixture();
    static const std::string old_statement =
        "SELECT id, filename, status, created_at, completed_at, error_message, duration, CASE WHEN raw_json IS NOT NULL "
        "AND length(raw_json) > 2 THEN 1 ELSE 0 END, CASE WHEN step_results IS NOT NULL AND length(step_results) > 2 "
        "THEN 1 ELSE 0 END, CASE WHEN channel_files IS NOT NULL AND length(channel_files) > 2 THEN 1 ELSE 0 END, "
        "file_url, source_file_path, case_title, scheduled_start_at, reviewer_status, progress_percent, "
        "word_count_final, chunk_progress, total_ai_cost_usd FROM simple_zevuzoreduz ORDER BY created_at DESC";
    for (auto _ : state) benchmark::DoNotOptimize(bare_query(old_statement, nullptr));
}

void BM_EditorLoadDispatcher(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.invoke("get_transcript_for_editor", {{"id", f.editor_id}}));
}

// The store's own work without the dispatcher: tells the dispatch hops apart from the reads.
void BM_EditorLoadSyncTwin(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(store::get_transcript_for_editor_sync(f.editor_id));
}

void BM_EditorLoadBareSqlite(benchmark::State& state) {
    auto& f = fixture();
    const std::string sql = "SELECT " + store::transcript_select_list(true) + " FROM simple_zevuzoreduz WHERE id = ?1";
    for (auto _ : state) benchmark::DoNotOptimize(bare_query(sql, &f.editor_id));
}
}  // namespace

// Replies are built on the runtime's threads, so wall-clock time is what counts.
BENCHMARK(BM_SummaryLightDispatcher)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SummaryLightBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SummaryLightOldQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_EditorLoadDispatcher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorLoadSyncTwin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorLoadBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
