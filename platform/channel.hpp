#pragma once
// A bounded multi-producer, single-consumer queue. Senders never wait: a full queue, or one whose
// receiver is gone, refuses the item. The receiver learns when every sender is gone.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
enum class Received { Item, Empty, Disconnected };  // Empty: nothing arrived in time

template <class T>
class Channel {
    struct State {
        explicit State(size_t cap) : capacity(cap) {}
        std::mutex mu;
        std::condition_variable cv;
        std::deque<T> queue;
        const size_t capacity;
        bool senders_gone = false;
        bool receiver_gone = false;
    };
    // Shared by all copies of a sender; its end is the end of all senders.
    struct SenderLife {
        std::shared_ptr<State> state;
        ~SenderLife() {
            {
                std::lock_guard lk(state->mu);
                state->senders_gone = true;
            }
            state->cv.notify_all();
        }
    };

public:
    class Sender {
    public:
        // False when the queue is full or the receiver is gone; the item is then dropped.
        bool try_send(T item) const {
            State& s = *life_->state;
            {
                std::lock_guard lk(s.mu);
                if (s.receiver_gone || s.queue.size() >= s.capacity) return false;
                s.queue.push_back(std::move(item));
            }
            s.cv.notify_one();
            return true;
        }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<SenderLife> life) : life_(std::move(life)) {}
        std::shared_ptr<SenderLife> life_;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        ~Receiver() {
            if (!state_) return;
            std::lock_guard lk(state_->mu);
            state_->receiver_gone = true;
        }

        // Waits up to `timeout` for an item. Items still queued are delivered before the end of
        // the senders is reported.
        template <class Rep, class Period>
        Received receive_for(T& out, std::chrono::duration<Rep, Period> timeout) {
            std::unique_lock lk(state_->mu);
            state_->cv.wait_for(lk, timeout, [&] { return !state_->queue.empty() || state_->senders_gone; });
            return take(out);
        }
        Received try_receive(T& out) {
            std::lock_guard lk(state_->mu);
            return take(out);
        }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Received take(T& out) {
            if (!state_->queue.empty()) {
                out = std::move(state_->queue.front());
                state_->queue.pop_front();
                return Received::Item;
            }
            return state_->senders_gone ? Received::Disconnected : Received::Empty;
        }
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make(size_t capacity) {
        auto state = std::make_shared<State>(capacity);
        // Built in place: a temporary SenderLife would announce the end of the senders.
        std::shared_ptr<SenderLife> life(new SenderLife{state});
        return {Sender(std::move(life)), Receiver(std::move(state))};
    }
};
}  // namespace platform
