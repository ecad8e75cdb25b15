#pragma once
// Holds new connections of the loopback file server until their request header has arrived, on one
// thread of its own, so that clients that send their header slowly never occupy a worker. A
// connection whose header is not complete by the deadline, or grows past the size limit, is closed.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace desktop {
class HeaderGate {
public:
    // Called on the gate's thread with the socket and the bytes read so far (the whole header,
    // perhaps the start of a body); the callee owns the socket from then on.
    using Ready = std::function<void(int socket, std::string received)>;

    HeaderGate(std::chrono::milliseconds deadline, size_t max_header_bytes, Ready ready);
    ~HeaderGate();  // closes every socket still waiting

    // Takes over the socket; it is closed here unless it reaches `ready`.
    void admit(int socket);

private:
    struct Waiting {
        std::string received;
        std::chrono::steady_clock::time_point deadline;
    };
    void run();
    void wake();

    const std::chrono::milliseconds deadline_;
    const size_t max_header_bytes_;
    Ready ready_;
    int wake_read_ = -1, wake_write_ = -1;
    std::mutex mu_;
    std::map<int, Waiting> admitted_;  // handed over by admit(), not yet watched
    bool stopping_ = false;
    std::thread thread_;
};
}  // namespace desktop
