#pragma once
// A counting semaphore whose permits are objects: a permit is given back when it is destroyed,
// wherever that happens, so it can live exactly as long as the work it guards.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace platform {
class Semaphore {
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        std::size_t free;
    };

public:
    class Permit {
    public:
        Permit() = default;
        Permit(Permit&&) noexcept = default;
        Permit& operator=(Permit&& other) noexcept {
            release();
            state_ = std::move(other.state_);
            return *this;
        }
        ~Permit() { release(); }
        void release() {
            if (!state_) return;
            {
                std::lock_guard lk(state_->mu);
                ++state_->free;
            }
            state_->cv.notify_one();
            state_.reset();
        }

    private:
        friend class Semaphore;
        explicit Permit(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    explicit Semaphore(std::size_t permits) : state_(std::make_shared<State>()) { state_->free = permits; }

    // Blocks until a permit is free.
    Permit acquire() {
        std::unique_lock lk(state_->mu);
        state_->cv.wait(lk, [&] { return state_->free > 0; });
        --state_->free;
        return Permit(state_);
    }

    std::size_t available() const {
        std::lock_guard lk(state_->mu);
        return state_->free;
    }

private:
    std::shared_ptr<State> state_;
};
}  // namespace platform
