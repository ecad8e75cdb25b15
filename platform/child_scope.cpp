/*
 * Tracks child processes so that they can be killed together, with a thread-local pointer to the
 * scope in force. One mutex covers both the ended flag and the list, so a child added while
 * end_all runs is either killed from the list or killed and refused by add.
 */
#include "platform/child_scope.hpp"

#include <algorithm>
#include <csignal>

namespace platform {
namespace {
thread_local std::shared_ptr<ChildScope> bound_scope;

void kill_group(pid_t pid) {
    // The group and the child itself: a child killed before it made its own group is still ended.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}
}  // namespace

void ChildScope::end_all() {
    std::lock_guard lk(mu_);
    ended_ = true;
    for (pid_t pid : children_) kill_group(pid);
}

bool ChildScope::ended() const {
    std::lock_guard lk(mu_);
    return ended_;
}

std::shared_ptr<ChildScope> ChildScope::current() { return bound_scope; }

ChildScope::Binding::Binding(std::shared_ptr<ChildScope> scope) : previous_(std::move(bound_scope)) {
    bound_scope = std::move(scope);
}

// Bindings must end in reverse order on the thread that made them, since each restores what it
// saved.
ChildScope::Binding::~Binding() { bound_scope = std::move(previous_); }

bool ChildScope::add(pid_t pid) {
    std::lock_guard lk(mu_);
    if (ended_) {
        kill_group(pid);
        return false;
    }
    children_.push_back(pid);
    return true;
}

void ChildScope::remove(pid_t pid) {
    std::lock_guard lk(mu_);
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
}
}  // namespace platform
