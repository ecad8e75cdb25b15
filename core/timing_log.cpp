/*
 * Gathers timing events by transcript and appends them to the store from one background thread.
 * Callers put events into a bounded channel without waiting for the store; the writer groups them
 * by id and hands the group to the flush function, by count or by time. Closing drops the sender,
 * and the writer then flushes what it holds and ends.
 */
#include "core/timing_log.hpp"

#include "platform/log_tags.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/timing_events.hpp"

namespace core {
namespace {
using platform::json;
using namespace std::chrono_literals;
using Item = std::pair<std::string, json>;

constexpr size_t kBatch = 32;
constexpr auto kWait = 100ms;
constexpr auto kFlushEvery = 400ms;

void writer_loop(platform::Channel<Item>::Receiver rx, WriterOptions opt, TimingLog::Flush flush) {
    if (opt.start.valid()) opt.start.wait();
    PendingTiming pending;
    size_t queued = 0;
    SteadyTime last_flush = opt.now();
    // The time is taken after the flush, so a slow write does not use up the next interval.
    auto flush_pending = [&] {
        PendingTiming taken;
        taken.swap(pending);
        queued = 0;
        flush(taken, opt.warn);
        last_flush = opt.now();
    };
    for (;;) {
        Item item;
        auto r = rx.receive_for(item, kWait);
        // Measured from the last flush, not from the first waiting event: an event arriving 450 ms
        // after it is written at once, alone.
        bool due = opt.now() - last_flush >= kFlushEvery;
        if (r == platform::Received::Item) {
            pending[item.first].push_back(std::move(item.second));
            if (++queued >= kBatch || due) flush_pending();
        } else if (r == platform::Received::Empty) {
            if (queued != 0 && due) flush_pending();
        } else {
            if (queued != 0) flush_pending();
            return;
        }
    }
}
}  // namespace

void flush_timing_batch(const PendingTiming& pending, const Warn& warn) {
    auto db = store::open_db();
    // Without a usable table the whole batch is dropped with a single warning.
    Status ready = db ? store::ensure_zevuzoreduz_table(*db) : Status(std::unexpected(db.error()));
    if (!ready) {
        warn(platform::log::tags::kTimingLog("flush failed: " + ready.error()));
        return;
    }
    for (const auto& [id, events] : pending) {
        if (events.empty()) continue;
        // One transcript's failure must not cost the others their events.
        if (auto s = store::append_timing_events(*db, id, events); !s)
            warn(platform::log::tags::kTimingLog("flush failed: " + s.error()));
    }
}

TimingLog::TimingLog(WriterOptions options, Flush flush) {
    auto [tx, rx] = platform::Channel<Item>::make(kCapacity);
    sender_.emplace(std::move(tx));
    writer_ = std::thread(writer_loop, std::move(rx), with_defaults(std::move(options)), std::move(flush));
}

TimingLog::~TimingLog() { close(); }

// Dropping the sender ends the writer's loop, so it must come before the join. A second call finds
// nothing left to join.
void TimingLog::close() {
    {
        std::lock_guard lk(sender_mu_);
        sender_.reset();
    }
    if (writer_.joinable()) writer_.join();
}

// Returns false when the log is closed or the channel is full; the event is then dropped.
bool TimingLog::enqueue(std::string transcript_id, json event) {
    std::lock_guard lk(sender_mu_);
    return sender_ && sender_->try_send({std::move(transcript_id), std::move(event)});
}
}  // namespace core
