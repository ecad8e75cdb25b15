#include "desktop/file_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <fmt/format.h>
#include <httplib.h>

#include "desktop/file_names.hpp"
#include "desktop/hooks.hpp"
#include "desktop/media_ranges.hpp"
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
constexpr int kWorkerThreads = 16;  // several audio elements stream at once, each on a kept-alive connection
constexpr size_t kReadChunk = 256 * 1024;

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

// The query as form data: "+" is a space, escapes decoded; exactly one `path` key is required.
Result<std::string> path_from_query(const std::string& target) {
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
            if (decode(pair.substr(0, eq)) != "path") continue;
            if (found) return fail("Failed to deserialize query string: duplicate field `path`");
            found = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        }
    }
    if (!found) return fail("Failed to deserialize query string: missing field `path`");
    return *found;
}

bool is_absolute(const std::string& path) {
    return (!path.empty() && path[0] == '/') || (path.size() >= 2 && path[1] == ':');
}

struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Regular files only, links resolved: a directory, device or pipe is never served, and opening
// does not block on a pipe.
Result<std::shared_ptr<OpenFile>> open_regular_file(const std::string& path) {
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->fd < 0) return fail(platform::os_error_text(errno));
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return fail(platform::os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? platform::os_error_text(EISDIR) : "not a regular file");
    ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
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
    auto file = open_regular_file(path);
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
    const ByteRangeAnswer range = answer_range(req.get_header_value("Range"), size);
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
    if (!is_absolute(path)) return reply_text(req, res, 400, "Invalid path");
    auto file = open_regular_file(path);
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

struct FileServer::Impl {
    httplib::Server server;
    int port = 0;
    std::atomic<bool> serving{false};
    std::atomic<bool> stop_requested{false};

    // Runs before routing: refuses foreign Host names (a page that rebinds its own name to
    // 127.0.0.1 must not read files) and other methods on /files, and takes byte ranges out of the
    // library's hands so they are answered here.
    httplib::Server::HandlerResponse before_routing(const httplib::Request& req, httplib::Response& res) {
        const std::string host = platform::ascii_lower(req.get_header_value("Host"));
        if (host != fmt::format("127.0.0.1:{}", port) && host != fmt::format("localhost:{}", port)) {
            reply_text(req, res, 403, "Forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.path == kFilesPath && req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS") {
            res.status = 405;
            res.set_header("allow", "GET,HEAD,OPTIONS");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The request object is the server's own mutable one; without this the library would cut
        // every body (error texts included) to the requested range with its own, unclamped sums.
        const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    }
};

FileServer::FileServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileServer::~FileServer() { stop(); }

Result<std::unique_ptr<FileServer>> FileServer::bind(int port) {
    auto impl = std::make_unique<Impl>();
    httplib::Server& s = impl->server;
    // Address reuse lets a restart bind during TIME_WAIT; no port sharing with another process.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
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

void start_local_file_server(platform::App& app) {
    app.runtime().spawn([] {
        auto server = FileServer::bind(kFileServerPort);
        if (!server) {
            platform::log::error(platform::log::tags::kAudio, "local file server bind failed: " + server.error());
            return;
        }
        platform::log::info(platform::log::tags::kAudio, fmt::format("local file server listening on port {}", kFileServerPort));
        (*server)->serve();
    });
}
}  // namespace desktop
