#pragma once
// The children started on behalf of one piece of work (a job), so that they can be ended together
// when the work is given up: while a scope is bound to a thread, every child that thread starts, and
// every child of the blocking tasks it hands to the runtime (Runtime::run_blocking), joins the scope,
// leading a process group of its own. Ending the scope kills those groups and refuses later starts,
// so a cancelled job's ffmpeg stops at once and gives its gate permit back.
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace platform {
class ChildScope {
public:
    // Kills every child of the scope with its process group and refuses children started later.
    void end_all();
    bool ended() const;

    // The scope bound to this thread, or null.
    static std::shared_ptr<ChildScope> current();

    // Binds a scope to this thread for its own lifetime; the scope bound before comes back after.
    class Binding {
    public:
        explicit Binding(std::shared_ptr<ChildScope> scope);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::shared_ptr<ChildScope> previous_;
    };

    // For the process runner: adds a started child that leads its own group; false when the scope
    // has ended meanwhile, and the child has then been killed.
    bool add(pid_t pid);
    // Takes the child out once it has exited and before it is reaped, so that its id, which the
    // system may give to another process after the reaping, is never signalled.
    void remove(pid_t pid);

private:
    mutable std::mutex mu_;
    std::vector<pid_t> children_;
    bool ended_ = false;
};
}  // namespace platform
