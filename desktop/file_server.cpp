#include "desktop/file_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <fmt/format.h>
#include <httplib.h>

#include "desktop/file_names.hpp"
#include "desktop/header_gate.hpp"
#include "desktop/hooks.hpp"
#include "desktop/media_ranges.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"
#include "platform/url.hpp"

namespace desktop {
namespace {
// The origins of the interface's own pages; the first is the embedded interface's.
constexpr const char* kInterfaceOrigins[] = {
    "tavik://localhost",
#ifdef TAVIK_DEV_BUILD
    "http://localhost:5173", "http://127.0.0.1:5173",  // the development server
#endif
};
constexpr const char* kFilesPath = "/files";
constexpr int kWorkerThreads = 16;  // several audio elements stream at once
constexpr size_t kReadChunk = 256 * 1024;
// A request header arrives at once from the web view; a client that trickles it is cut off.
constexpr std::chrono::milliseconds kHeaderDeadline{5000};
constexpr size_t kMaxHeaderBytes = 16 * 1024;

struct MimeRow { const char* extension; const char* type; };
constexpr MimeRow kMimeTypes[] = {
    {"flac", "audio/flac"}, {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"m4a", "audio/mp4"}, {"trm", "audio/aac"},
};

std::string content_type_for(const std::string& path) {
    auto name = final_component(path);
    auto ext = name ? lowercase_extension(*name) : std::nullopt;
    if (ext)
        for (const auto& row : kMimeTypes)
            if (*ext == row.extension) return row.type;
    return "application/octet-stream";
}

bool is_interface_origin(const std::string& origin) {
    for (const char* own : kInterfaceOrigins)
        if (origin == own) return true;
    return false;
}

// Only the interface's own pages may read the replies: their origin is echoed, anything else gets
// the embedded interface's origin.
void add_cors_headers(const httplib::Request& req, httplib::Response& res) {
    const std::string asked = req.get_header_value("Origin");
    std::string origin = kInterfaceOrigins[0];
    for (const char* own : kInterfaceOrigins)
        if (asked == own) origin = asked;
    res.set_header("access-control-allow-origin", origin);
    res.set_header("access-control-allow-methods", "GET, HEAD, OPTIONS");
    res.set_header("access-control-allow-headers", "*");
}

void reply_text(const httplib::Request& req, httplib::Response& res, int status, const char* text) {
    res.status = status;
    add_cors_headers(req, res);
    res.set_content(text, "text/plain; charset=utf-8");
}

// The value of `key` in the query read as form data ("+" is a space, escapes decoded); nullopt when
// absent, an error when the key is given twice.
Result<std::optional<std::string>> query_value(const std::string& target, std::string_view key) {
    const size_t q = target.find('?');
    std::optional<std::string> found;
    if (q != std::string::npos) {
        std::string_view query = std::string_view(target).substr(q + 1);
        while (!query.empty()) {
            const size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            if (pair.empty()) continue;
            const size_t eq = pair.find('=');
            auto decode = [](std::string_view s) {
                std::string plus_as_space(s);
                for (char& c : plus_as_space)
                    if (c == '+') c = ' ';
                return platform::percent_decode(plus_as_space);
            };
            if (decode(pair.substr(0, eq)) != key) continue;
            if (found) return fail(fmt::format("Failed to deserialize query string: duplicate field `{}`", key));
            found = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        }
    }
    return found;
}

// Exactly one `path` key is required.
Result<std::string> path_from_query(const std::string& target) {
    auto found = TRY(query_value(target, "path"));
    if (!found) return fail("Failed to deserialize query string: missing field `path`");
    return *found;
}

// Compares in time that depends only on the length, so the answer's timing tells nothing of how
// much of a guessed secret was right.
bool same_secret(std::string_view given, std::string_view secret) {
    unsigned char diff = given.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0 && !secret.empty();
}

bool carries_secret(const httplib::Request& req, const std::string& secret) {
    if (req.has_header(kFileServerSecretHeader) && same_secret(req.get_header_value(kFileServerSecretHeader), secret))
        return true;
    auto in_query = query_value(req.target, kFileServerSecretKey);
    return in_query && *in_query && same_secret(**in_query, secret);
}

bool is_absolute(const std::string& path) {
    return (!path.empty() && path[0] == '/') || (path.size() >= 2 && path[1] == ':');
}

// A decoded NUL would end the name the system opens early ("/etc/hostname%00.mp3" would open
// /etc/hostname), so such a path names no file at all.
bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Regular files only, links resolved: a directory, device or pipe is never served, and opening
// does not block on a pipe.
Result<std::shared_ptr<OpenFile>> open_served_file(const std::string& path) {
    auto file = std::make_shared<OpenFile>();
    file->fd = TRY(platform::open_regular_file(path));
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return fail(platform::os_error_text(errno));
    file->size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

// Streams [start, start + length) of the file; nothing is read before the client asks for it.
void stream_file_part(httplib::Response& res, std::shared_ptr<OpenFile> file, std::uint64_t start,
                      std::uint64_t length, const std::string& type) {
    if (length == 0) {
        res.set_content("", type);
        return;
    }
    res.set_content_provider(
        static_cast<size_t>(length), type,
        [file, start](size_t offset, size_t want, httplib::DataSink& sink) {
            std::vector<char> buf(std::min(want, kReadChunk));
            ssize_t got = ::pread(file->fd, buf.data(), buf.size(), static_cast<off_t>(start + offset));
            if (got < 0 && errno == EINTR) return true;
            if (got <= 0) return false;  // the file shrank or failed: end the connection
            return sink.write(buf.data(), static_cast<size_t>(got));
        });
}

void serve_file(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    if (!is_absolute(path)) {
        platform::log::info(platform::log::tags::kAudio, "file server path invalid (not absolute)");
        return reply_text(req, res, 400, "Invalid path");
    }
    if (holds_nul(path)) {
        platform::log::info(platform::log::tags::kAudio, "file server path invalid (NUL byte)");
        return reply_text(req, res, 400, "Invalid path");
    }
    auto file = open_served_file(path);
    if (!file) {
        platform::log::info(platform::log::tags::kAudio, fmt::format("file server NOT_FOUND path={} err={}", path, file.error()));
        return reply_text(req, res, 404, "Not found");
    }
    const std::uint64_t size = (*file)->size;
    platform::log::info(platform::log::tags::kAudio, fmt::format("file server OK path={} size={}", path, size));
    add_cors_headers(req, res);
    res.set_header("cache-control", "no-cache");
    res.set_header("accept-ranges", "bytes");
    const std::string type = content_type_for(path);
    const ByteRangeAnswer range = answer_range(req.get_header_value(kRangeAsideHeader), size);
    switch (range.kind) {
        case ByteRangeAnswer::Whole:
            res.status = 200;
            return stream_file_part(res, *file, 0, size, type);
        case ByteRangeAnswer::Partial:
            res.status = 206;
            res.set_header("content-range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
            return stream_file_part(res, *file, range.first, range.last - range.first + 1, type);
        case ByteRangeAnswer::Unsatisfiable:
            res.status = 416;
            res.set_header("content-range", fmt::format("bytes */{}", size));
            return;
    }
}

void serve_head(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    if (!is_absolute(path) || holds_nul(path)) return reply_text(req, res, 400, "Invalid path");
    auto file = open_served_file(path);
    if (!file) {
        platform::log::info(platform::log::tags::kAudio, fmt::format("file server HEAD NOT_FOUND path={} err={}", path, file.error()));
        return reply_text(req, res, 404, "Not found");
    }
    res.status = 200;
    add_cors_headers(req, res);
    res.set_header("accept-ranges", "bytes");
    // The provider gives the length header; no body is ever written for HEAD.
    stream_file_part(res, *file, 0, (*file)->size, content_type_for(path));
}

void serve_get_or_head(const httplib::Request& req, httplib::Response& res) {
    auto path = path_from_query(req.target);
    if (!path) {
        res.status = 400;
        res.set_content(path.error(), "text/plain; charset=utf-8");
        return;
    }
    if (req.method == "HEAD") return serve_head(req, res, *path);
    serve_file(req, res, *path);
}

void serve_options(const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    add_cors_headers(req, res);
    res.set_header("access-control-max-age", "86400");
}

}  // namespace

// A socket stream that first gives back the bytes the header gate has read already.
class GatedStream final : public httplib::Stream {
public:
    GatedStream(int fd, std::string received) : fd_(fd), received_(std::move(received)) {}

    bool is_readable() const override { return taken_ < received_.size() || wait_for(POLLIN); }
    bool is_writable() const override { return wait_for(POLLOUT); }
    ssize_t read(char* ptr, size_t size) override {
        if (taken_ < received_.size()) {
            const size_t n = std::min(size, received_.size() - taken_);
            std::memcpy(ptr, received_.data() + taken_, n);
            taken_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait_for(POLLIN)) return -1;
        return ::recv(fd_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!wait_for(POLLOUT)) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    // Reads and writes give up after the library's usual five seconds without progress.
    bool wait_for(short events) const {
        pollfd p{fd_, events, 0};
        int r;
        do r = ::poll(&p, 1, 5000);
        while (r < 0 && errno == EINTR);
        return r > 0;
    }
    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (get(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }
    int fd_;
    std::string received_;
    size_t taken_ = 0;
};

// The library's server, with each connection held by the header gate until its request header is
// complete and then answered on a worker, one request per connection.
class GatedServer final : public httplib::Server {
public:
    GatedServer()
        : workers_(kWorkerThreads),
          gate_(std::make_unique<HeaderGate>(kHeaderDeadline, kMaxHeaderBytes, [this](int fd, std::string received) {
              workers_.enqueue([this, fd, received = std::move(received)]() mutable { answer(fd, std::move(received)); });
          })) {
        // The library's own threads only hand connections to the gate.
        new_task_queue = [] { return new httplib::ThreadPool(2); };
    }
    ~GatedServer() override {
        gate_.reset();  // it hands nothing to the workers once gone
        workers_.shutdown();
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        gate_->admit(sock);
        return true;
    }
    void answer(int fd, std::string received) {
        GatedStream stream(fd, set_range_aside(std::move(received)));
        bool closed = false;
        process_request(stream, true, closed, nullptr);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    httplib::ThreadPool workers_;
    std::unique_ptr<HeaderGate> gate_;
};

struct FileServer::Impl {
    GatedServer server;
    std::string secret;
    int port = 0;
    std::atomic<bool> serving{false};
    std::atomic<bool> stop_requested{false};

    // Runs before routing: refuses foreign Host names (a page that rebinds its own name to
    // 127.0.0.1 must not read files), requests without the run's secret and requests another site
    // makes (a page could learn from load and error events which files exist), and other methods
    // on /files. Byte ranges never reach the library (set_range_aside): they are answered here.
    httplib::Server::HandlerResponse before_routing(const httplib::Request& req, httplib::Response& res) {
        res.set_header("x-content-type-options", "nosniff");
        const std::string host = platform::ascii_lower(req.get_header_value("Host"));
        const bool own_host = host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
        // The web view marks its own page's requests cross-site too (another scheme): those name
        // the interface's origin, which no other page can claim.
        const bool cross_site = platform::ascii_lower(req.get_header_value("Sec-Fetch-Site")) == "cross-site" &&
                                !is_interface_origin(req.get_header_value("Origin"));
        if (!own_host || cross_site || !carries_secret(req, secret)) {
            platform::log::info(platform::log::tags::kAudio,
                                fmt::format("file server FORBIDDEN {} host={} site={} origin={} referer={}",
                                            !own_host ? "host" : cross_site ? "cross-site" : "secret", host,
                                            req.get_header_value("Sec-Fetch-Site"), req.get_header_value("Origin"),
                                            req.get_header_value("Referer")));
            reply_text(req, res, 403, "Forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path == kFilesPath && req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS") {
            res.status = 405;
            res.set_header("allow", "GET,HEAD,OPTIONS");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }
};

FileServer::FileServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileServer::~FileServer() { stop(); }

Result<std::unique_ptr<FileServer>> FileServer::bind(int port, std::string secret) {
    auto impl = std::make_unique<Impl>();
    impl->secret = std::move(secret);
    httplib::Server& s = impl->server;
    // Address reuse lets a restart bind during TIME_WAIT; no port sharing with another process.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Impl* raw = impl.get();
    s.set_pre_routing_handler(
        [raw](const httplib::Request& req, httplib::Response& res) { return raw->before_routing(req, res); });
    s.Get(kFilesPath, serve_get_or_head);
    s.Options(kFilesPath, serve_options);
    errno = 0;
    if (port == 0) {
        impl->port = s.bind_to_any_port("127.0.0.1");
        if (impl->port <= 0) return fail(platform::os_error_text(errno ? errno : EADDRNOTAVAIL));
    } else {
        if (!s.bind_to_port("127.0.0.1", port)) return fail(platform::os_error_text(errno ? errno : EADDRINUSE));
        impl->port = port;
    }
    return std::unique_ptr<FileServer>(new FileServer(std::move(impl)));
}

int FileServer::port() const { return impl_->port; }
void FileServer::serve() {
    impl_->serving = true;
    if (!impl_->stop_requested) impl_->server.listen_after_bind();
    impl_->serving = false;
}

// The library ignores a stop that comes before its loop runs, so a stop racing with serve() waits
// for the loop to start (or sees serve() give up on its own).
void FileServer::stop() {
    impl_->stop_requested = true;
    while (impl_->serving && !impl_->server.is_running()) std::this_thread::yield();
    impl_->server.stop();
}

const std::string& media_server_secret() {
    static const std::string secret = [] {
        unsigned char bytes[32];
        for (size_t got = 0; got < sizeof bytes;) {
            const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (n > 0) got += static_cast<size_t>(n);
            else if (errno != EINTR) std::abort();  // no random source: no secret worth the name
        }
        std::string hex;
        for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
        return hex;
    }();
    return secret;
}

namespace {
// Why this run cannot serve audio, from the moment its bind failed.
struct Unavailable {
    std::mutex mu;
    std::optional<std::string> why;
};
Unavailable& unavailable() {
    static Unavailable state;
    return state;
}
}  // namespace

std::optional<std::string> media_server_unavailable() {
    std::lock_guard lock(unavailable().mu);
    return unavailable().why;
}

// Bound before the window's pages can ask for the secret, so that each page already knows whether
// this run serves audio; only the serving runs in the task.
void start_local_file_server(platform::App& app) {
    auto bound = FileServer::bind(kFileServerPort, media_server_secret());
    if (!bound) {
        platform::log::error(platform::log::tags::kAudio, "local file server bind failed: " + bound.error());
        std::lock_guard lock(unavailable().mu);
        unavailable().why = fmt::format(
            "Audio cannot play in this window: the media server's port {} is taken ({}), most likely by the application "
            "running already. Close it and start the application again, or open the file there.",
            kFileServerPort, bound.error());
        return;
    }
    platform::log::info(platform::log::tags::kAudio, fmt::format("local file server listening on port {}", kFileServerPort));
    app.runtime().spawn([server = std::shared_ptr<FileServer>(std::move(*bound))] { server->serve(); });
}
}  // namespace desktop
