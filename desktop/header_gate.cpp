/*
 * Collects request headers from many sockets on one polling thread and passes each finished one to
 * a callback. admit() puts a socket into a map guarded by the mutex and wakes the thread through a
 * pipe; the thread moves it into its own map, which needs no lock. From there a socket is either
 * closed or handed on, and destruction closes the rest.
 */
#include "desktop/header_gate.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace desktop {
namespace {
void close_socket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
}  // namespace

HeaderGate::HeaderGate(std::chrono::milliseconds deadline, size_t max_header_bytes, Ready ready)
    : deadline_(deadline), max_header_bytes_(max_header_bytes), ready_(std::move(ready)) {
    int fds[2];
    // Non-blocking at both ends: the drain loop stops once the pipe is empty, and wake() cannot
    // hang on a full one, which is readable anyway.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = fds[0];
        wake_write_ = fds[1];
    }
    thread_ = std::thread([this] { run(); });
}

HeaderGate::~HeaderGate() {
    {
        std::lock_guard lk(mu_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    // These arrived after the thread last looked; it has been joined, so no lock is needed.
    for (auto& [fd, w] : admitted_) close_socket(fd);
    ::close(wake_read_);
    ::close(wake_write_);
}

void HeaderGate::admit(int socket) {
    {
        std::lock_guard lk(mu_);
        if (stopping_) {
            close_socket(socket);
            return;
        }
        // The deadline is fixed here and covers the whole header; later bytes do not extend it.
        admitted_[socket] = Waiting{{}, std::chrono::steady_clock::now() + deadline_};
    }
    wake();
}

void HeaderGate::wake() {
    const char byte = 1;
    (void)!::write(wake_write_, &byte, 1);
}

void HeaderGate::run() {
    std::map<int, Waiting> waiting;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard lk(mu_);
            if (stopping_) break;
            waiting.merge(admitted_);
        }
        const auto now = std::chrono::steady_clock::now();
        auto soonest = now + std::chrono::seconds(60);
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->second.deadline <= now) {
                close_socket(it->first);  // too slow: the header never came in time
                it = waiting.erase(it);
                continue;
            }
            soonest = std::min(soonest, it->second.deadline);
            ++it;
        }
        fds.assign(1, pollfd{wake_read_, POLLIN, 0});
        for (const auto& [fd, w] : waiting) fds.push_back(pollfd{fd, POLLIN, 0});
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on a zero timeout.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0) continue;
        if (fds[0].revents) {
            char drain[64];
            while (::read(wake_read_, drain, sizeof drain) > 0) {}
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            Waiting& w = waiting[fd];
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                close_socket(fd);
                waiting.erase(fd);
                continue;
            }
            // The blank line may be split between reads. With 10 bytes held that end in "\r\n\r",
            // the search restarts at 7 and finds the end when "\n" arrives.
            const size_t searched_from = w.received.size() < 3 ? 0 : w.received.size() - 3;
            w.received.append(buf, static_cast<size_t>(n));
            if (w.received.find("\r\n\r\n", searched_from) != std::string::npos) {
                std::string received = std::move(w.received);
                // Forget the socket before handing it over: the callee may close it, and its
                // number can then return through admit().
                waiting.erase(fd);
                ready_(fd, std::move(received));
            } else if (w.received.size() > max_header_bytes_) {
                close_socket(fd);
                waiting.erase(fd);
            }
        }
    }
    for (auto& [fd, w] : waiting) close_socket(fd);
}
}  // namespace desktop
