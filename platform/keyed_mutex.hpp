#pragma once
// One mutex per key, made on first use and dropped when nobody holds or waits for it.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class KeyedMutex {
    struct Entry {
        std::mutex mu;
        int users = 0;
    };

public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : owner_(other.owner_), key_(std::move(other.key_)), entry_(std::move(other.entry_)) {}
        Guard(const Guard&) = delete;
        ~Guard() {
            if (entry_) owner_->release(key_, entry_);
        }

    private:
        friend class KeyedMutex;
        Guard(KeyedMutex* owner, std::string key, std::shared_ptr<Entry> entry)
            : owner_(owner), key_(std::move(key)), entry_(std::move(entry)) {}
        KeyedMutex* owner_;
        std::string key_;
        std::shared_ptr<Entry> entry_;
    };

    // Blocks until this key's mutex is held.
    Guard lock(const std::string& key) {
        std::shared_ptr<Entry> entry = enter(key);
        entry->mu.lock();
        return Guard(this, key, std::move(entry));
    }

    // The key's mutex when nobody holds it; none at once otherwise.
    std::optional<Guard> try_lock(const std::string& key) {
        std::shared_ptr<Entry> entry = enter(key);
        if (entry->mu.try_lock()) return Guard(this, key, std::move(entry));
        leave(key, entry);
        return std::nullopt;
    }

    // Waits up to `limit` until no key is held or waited for; true when that moment came.
    bool wait_until_unused(std::chrono::milliseconds limit) {
        std::unique_lock lk(mu_);
        return unused_.wait_for(lk, limit, [&] { return entries_.empty(); });
    }

private:
    std::shared_ptr<Entry> enter(const std::string& key) {
        std::lock_guard lk(mu_);
        auto& slot = entries_[key];
        if (!slot) slot = std::make_shared<Entry>();
        ++slot->users;
        return slot;
    }
    void release(const std::string& key, const std::shared_ptr<Entry>& entry) {
        entry->mu.unlock();
        leave(key, entry);
    }
    void leave(const std::string& key, const std::shared_ptr<Entry>& entry) {
        std::lock_guard lk(mu_);
        if (--entry->users == 0) entries_.erase(key);
        if (entries_.empty()) unused_.notify_all();
    }

    std::mutex mu_;
    std::condition_variable unused_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
};
}  // namespace platform
