/*
 * Carries the interface's events from the threads that send them to one writer thread, through a
 * channel of fixed size. Senders do not wait: what does not fit is counted. The writer gathers
 * events into batches, passes each batch to the flush function it was given, and ends when the
 * sender is gone. The default flush spreads a batch over the global trace and the traces and
 * timing columns of the transcripts it names.
 */
#include "core/perf_log.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "core/trace_file.hpp"
#include "platform/log_tags.hpp"
#include "platform/time.hpp"
#include "store/db.hpp"
#include "store/paths.hpp"
#include "store/timing_events.hpp"

namespace core {
namespace {
using platform::json;
using namespace std::chrono_literals;

// A received event that brings the batch to 64 has it written at once; a smaller batch waits until
// 500 ms have passed since the last flush. Waking every 100 ms lets the writer notice that moment
// when no event arrives. After a quiet spell the first event is already due and is written by
// itself.
constexpr size_t kBatch = 64;
constexpr auto kWait = 100ms;
constexpr auto kFlushEvery = 500ms;

// value.transcriptId when the event and its value are objects and the id is a non-empty text.
std::optional<std::string> transcript_of(const json& event) {
    if (!event.is_object()) return std::nullopt;
    auto v = event.find("value");
    if (v == event.end() || !v->is_object()) return std::nullopt;
    auto id = v->find("transcriptId");
    if (id == v->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
    return id->get<std::string>();
}

// The kinds a transcript's review needs in its timing column: every job, frame, step and
// milestone, and the spans that took long enough to matter or come from the editor.
bool belongs_in_timing_column(const json& event) {
    auto kind = event.find("kind");
    if (kind == event.end() || !kind->is_string()) return false;
    const auto& k = kind->get_ref<const std::string&>();
    if (k == "timing.job" || k == "timing.frame" || k == "timing.step" || k == "timing.milestone") return true;
    if (k != "timing.span") return false;
    // at() throws when the key is missing. flush_perf_batch calls this only after transcript_of
    // has found an id, which proves that `value` is there and is an object.
    const json& value = event.at("value");
    auto ms = value.find("durationMs");
    if (ms != value.end() && ms->is_number() && ms->get<double>() >= 50) return true;
    auto name = value.find("name");
    return name != value.end() && name->is_string() && name->get_ref<const std::string&>().starts_with("editor.");
}

// Groups in first-seen order, so a transcript's lines keep their arrival order.
template <class T>
struct ById {
    std::vector<std::pair<std::string, std::vector<T>>> groups;
    void add(const std::string& id, T item) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == id; });
        if (it == groups.end()) it = groups.insert(groups.end(), {id, {}});
        it->second.push_back(std::move(item));
    }
};

// A folder or file that cannot be had is passed over without a warning; the global trace already
// holds these lines.
void write_transcript_trace(const std::string& id, const std::vector<std::string>& lines) {
    auto dir = store::ensure_transcript_folder(id);
    if (!dir) return;
    auto file = TraceFile::open(*dir + "/perf-trace.jsonl");
    if (!file) return;
    for (const auto& line : lines) (void)file->append(line);
}

Status append_to_timing_column(const std::string& id, const std::vector<json>& events) {
    store::Db db = TRY(store::open_db());
    return store::append_timing_events(db, id, events);
}

void writer_loop(platform::Channel<json>::Receiver rx, WriterOptions opt, PerfLog::Flush flush,
                 std::function<std::uint64_t()> dropped) {
    if (opt.start.valid()) opt.start.wait();
    std::vector<json> batch;
    batch.reserve(kBatch);
    SteadyTime last_flush = opt.now();
    // Returns false when the senders turned out to be gone while draining.
    auto flush_cycle = [&]() -> bool {
        if (auto s = flush(batch, opt.warn); !s) opt.warn(platform::log::tags::kPerf("flush failed: " + s.error()));
        // Cleared after a failed flush too, so a batch is tried once and a lasting failure cannot
        // make it grow.
        batch.clear();
        last_flush = opt.now();
        json e;
        // Takes up what queued during the flush, for the next cycle to write. When this fills the
        // batch to 64, the next event received makes it 65 and sets off that cycle.
        while (batch.size() < kBatch) {
            auto r = rx.try_receive(e);
            if (r == platform::Received::Empty) break;
            if (r == platform::Received::Disconnected) {
                if (!batch.empty()) (void)flush(batch, opt.warn);
                return false;
            }
            batch.push_back(std::move(e));
        }
        if (std::uint64_t n = dropped(); n != 0) opt.warn(platform::log::tags::kPerf(fmt::format("dropped {} events (channel full)", n)));
        return true;
    };
    for (;;) {
        json e;
        auto r = rx.receive_for(e, kWait);
        bool due = opt.now() - last_flush >= kFlushEvery;
        if (r == platform::Received::Item) {
            batch.push_back(std::move(e));
            if ((batch.size() >= kBatch || due) && !flush_cycle()) return;
        } else if (r == platform::Received::Empty) {
            if (!batch.empty() && due && !flush_cycle()) return;
        } else {
            if (!batch.empty()) flush_cycle();
            return;
        }
    }
}
}  // namespace

Status flush_perf_batch(const std::vector<json>& batch, const Warn& warn) {
    TRY(store::tavik_app_data_dir());
    const std::string logs = TRY(store::tavik_logs_dir());
    // One stamp serves the batch, so a line carries the time of its flush, not of its measurement.
    const std::string stamp = platform::rfc3339_utc_now();
    TraceFile global = TRY(TraceFile::open(logs + "/perf-trace.jsonl"));
    ById<std::string> traces;
    ById<json> timing;
    for (const auto& event : batch) {
        std::string line = trace_entry(stamp, platform::dump_json(event));
        // An error here returns before the loops below, so no transcript gets its lines from this
        // batch.
        TRY_STATUS(global.append(line));
        auto id = transcript_of(event);
        if (!id) continue;
        if (belongs_in_timing_column(event)) timing.add(*id, event);
        traces.add(*id, std::move(line));
    }
    for (const auto& [id, lines] : traces.groups) write_transcript_trace(id, lines);
    for (const auto& [id, events] : timing.groups) {
        if (auto s = append_to_timing_column(id, events); !s)
            warn(platform::log::tags::kPerf(fmt::format("sqlite batch for {}: {}", id, s.error())));
    }
    return {};
}

Result<std::string> transcript_perf_log_path(const std::string& transcript_id) {
    std::string dir = TRY(store::ensure_transcript_folder(transcript_id));
    return platform::lossy_utf8(dir + "/perf-trace.jsonl");
}

PerfLog::PerfLog(WriterOptions options, Flush flush) {
    auto [tx, rx] = platform::Channel<json>::make(kCapacity);
    sender_.emplace(std::move(tx));
    // The thread holds its own share of the drop count and needs no pointer to this object.
    writer_ = std::thread(writer_loop, std::move(rx), with_defaults(std::move(options)), std::move(flush),
                          [d = dropped_] {
                              std::lock_guard lk(d->mu);
                              return d->count;
                          });
}

PerfLog::~PerfLog() { close(); }

// The sender has to go before the join, because the writer ends only when it finds the channel
// disconnected. The lock is released first, so an enqueue on another thread is not held up while
// the last batch is written. A second call finds no thread to join and does nothing.
void PerfLog::close() {
    {
        std::lock_guard lk(sender_mu_);
        sender_.reset();
    }
    if (writer_.joinable()) writer_.join();
}

void PerfLog::enqueue(const std::vector<json>& events) {
    std::uint64_t refused = 0;
    {
        std::lock_guard lk(sender_mu_);
        // With room for 3 and 5 events offered, 3 go in and 2 are counted, if the writer takes
        // none meanwhile. After close() there is no sender and every event counts as refused.
        for (const auto& e : events)
            if (!sender_ || !sender_->try_send(e)) ++refused;
    }
    if (refused == 0) return;
    std::lock_guard lk(dropped_->mu);
    dropped_->count += refused;
}

std::uint64_t PerfLog::dropped() const {
    std::lock_guard lk(dropped_->mu);
    return dropped_->count;
}
}  // namespace core
