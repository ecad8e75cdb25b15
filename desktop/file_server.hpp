#pragma once
// The loopback media file server: hands local files to the web view over plain HTTP on
// 127.0.0.1, so its audio element can stream and seek them.
#include <memory>

#include "platform/result.hpp"

namespace desktop {
constexpr int kFileServerPort = 17620;

class FileServer {
public:
    // Binds 127.0.0.1:port (0 picks a free port). The error is the system's text.
    static Result<std::unique_ptr<FileServer>> bind(int port);
    ~FileServer();

    int port() const;
    // Serves connections until stop() is called.
    void serve();
    void stop();

private:
    struct Impl;
    explicit FileServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
}  // namespace desktop
