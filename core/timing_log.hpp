#pragma once
// Timing events of a transcript, sent one at a time by the interface, queued without blocking and
// appended by one thread to the transcripts' timing_events_json, grouped per transcript.
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/log_writer.hpp"
#include "platform/channel.hpp"
#include "platform/json.hpp"

namespace core {
// Events waiting for the next flush, per transcript id, in arrival order.
using PendingTiming = std::map<std::string, std::vector<platform::json>>;

// Appends every transcript's events over one store connection. A transcript that fails is warned
// about and skipped; the others are still written.
void flush_timing_batch(const PendingTiming& pending, const Warn& warn);

class TimingLog {
public:
    static constexpr const char* kStateName = "TimingLog";
    static constexpr size_t kCapacity = 4096;
    using Flush = std::function<void(const PendingTiming&, const Warn&)>;

    explicit TimingLog(WriterOptions options = {}, Flush flush = flush_timing_batch);
    // Closes the channel; the writer flushes what it holds and ends.
    ~TimingLog();
    // The same before the end of the process: every event accepted so far is written when it
    // returns; later events are refused.
    void close();

    // Offers one event without waiting; false when the channel refused it (it is then dropped).
    bool enqueue(std::string transcript_id, platform::json event);

private:
    std::mutex sender_mu_;  // close() may run while another thread enqueues
    std::optional<platform::Channel<std::pair<std::string, platform::json>>::Sender> sender_;
    std::thread writer_;
};
}  // namespace core
