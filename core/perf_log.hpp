#pragma once
// The perf trace: measurements the interface sends in batches, queued without blocking and
// written by one thread to the global trace, to each named transcript's trace and, for the
// timing kinds, to the transcript's timing_events_json.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/log_writer.hpp"
#include "platform/channel.hpp"
#include "platform/json.hpp"

namespace core {
// Writes one batch: every event to the global trace, then the per-transcript traces and timing
// columns. Only a failure of the global trace fails the flush; the others are skipped or warned.
Status flush_perf_batch(const std::vector<platform::json>& batch, const Warn& warn);

// The transcript's trace file; its folder is created, the file is not.
Result<std::string> transcript_perf_log_path(const std::string& transcript_id);

class PerfLog {
public:
    static constexpr const char* kStateName = "PerfLog";
    static constexpr size_t kCapacity = 4096;
    using Flush = std::function<Status(const std::vector<platform::json>&, const Warn&)>;

    explicit PerfLog(WriterOptions options = {}, Flush flush = flush_perf_batch);
    // Closes the channel; the writer flushes what it holds and ends.
    ~PerfLog();
    // The same before the end of the process (a process that exits without destructors calls it):
    // every event accepted so far is written when it returns. Later events are dropped.
    void close();

    // Offers each event without waiting; what the channel refuses is counted and dropped.
    void enqueue(const std::vector<platform::json>& events);
    // Events dropped since start (never reset).
    std::uint64_t dropped() const;

private:
    struct DropCount {
        mutable std::mutex mu;
        std::uint64_t count = 0;
    };
    std::mutex sender_mu_;  // close() may run while another thread enqueues
    std::optional<platform::Channel<platform::json>::Sender> sender_;
    std::shared_ptr<DropCount> dropped_ = std::make_shared<DropCount>();
    std::thread writer_;
};
}  // namespace core
