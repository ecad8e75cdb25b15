#pragma once
// The loopback media file server: hands local files to the web view over plain HTTP on
// 127.0.0.1, so its audio element can stream and seek them.
#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace desktop {
constexpr int kFileServerPort = 17620;
// Every request names the run's secret, in this query key or this header; without it the answer is
// 403 "Forbidden", so other local accounts and web pages cannot read the user's files.
constexpr const char* kFileServerSecretKey = "secret";
constexpr const char* kFileServerSecretHeader = "x-tavik-secret";

// The secret of this run: 64 hexadecimal digits from the system's random source, chosen on first
// use and kept until the process ends. The interface learns it with "get_media_server_secret".
const std::string& media_server_secret();

// Why this run's server does not serve, in the words the interface shows: once its port was found
// taken (another instance of the application holds it), for the rest of the run. None while it
// serves or before it started.
std::optional<std::string> media_server_unavailable();

class FileServer {
public:
    // Binds 127.0.0.1:port (0 picks a free port) for requests that carry `secret`. The error is
    // the system's text.
    static Result<std::unique_ptr<FileServer>> bind(int port, std::string secret);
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
