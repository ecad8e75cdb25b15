/*
 * Sends HTTP requests through libcurl, either collecting the whole response or passing it on in
 * chunks. Both send and stream run perform, which sets up one curl handle per request and blocks
 * until the transfer ends. During it curl calls on_header and on_body, which share a Transfer:
 * headers gather there, the head goes to the sink before the first chunk, and a refusal or an
 * oversized body is noted there before the transfer is stopped. perform sorts failures by stage,
 * and each public function maps these to its own error type.
 */
#include "platform/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/test_hooks.hpp"

namespace platform::http {
namespace {
// curl's global setup must run once before other use of the library; call_once makes concurrent
// first requests wait for it.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds ASCII letters only and ignores the locale, as header names need: "content-type" equals
// "Content-Type".
bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// With repeated headers the first one wins; the others can be read only from the list itself.
std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The line end is removed here as well, because curl hands over each header line with its
    // CRLF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Keeps the headers of the last response only: a "100 Continue" or another interim status line
// starts the list again.
size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* headers = static_cast<std::vector<Header>*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        headers->clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers->push_back({std::string(trim_ows(line.substr(0, colon))), std::string(trim_ows(line.substr(colon + 1)))});
    }
    // curl takes any other count as a failed write and aborts, so skipped lines are reported as
    // consumed too.
    return size * n;
}

// The failure in words a caller's retry rule can recognise, with curl's own detail after it.
std::string transport_text(CURLcode code, const char* detail) {
    // The detail buffer stays empty when curl has nothing specific to say; the general text for
    // the code is used then.
    std::string what = detail && *detail ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "request timed out: " + what;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return "network error: " + what;
        // Errors outside the groups above, such as a certificate that fails verification, get no
        // prefix and so do not read as network trouble.
        default: return what;
    }
}

// These deleters let unique_ptr release curl's objects on each early return in perform.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Null means failure, and `error` is then filled. The result must stay alive until the transfer is
// over, since curl reads the form while sending.
std::unique_ptr<curl_mime, MimeDeleter> build_form(CURL* easy, const FilePart& part, std::string& error) {
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(easy));
    curl_mimepart* p = mime ? curl_mime_addpart(mime.get()) : nullptr;
    if (!p) {
        error = "out of memory";
        return nullptr;
    }
    // All four calls run, in this order, before the loop looks at the first result. The explicit
    // size lets the bytes contain zeros.
    for (CURLcode rc : {curl_mime_name(p, part.field.c_str()),
                        curl_mime_data(p, part.bytes.data(), part.bytes.size()),
                        curl_mime_filename(p, part.file_name.c_str()),
                        curl_mime_type(p, part.content_type.c_str())}) {
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return nullptr;
        }
    }
    return mime;
}

struct UrlParts {
    std::string scheme, host;
};

std::optional<UrlParts> parse_url(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    for (auto [which, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
        char* text = nullptr;
        if (curl_url_get(u.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
        *out = text;
        // curl allocates each returned part, and it has to go back through curl_free once copied.
        curl_free(text);
    }
    return parts;
}

bool is_loopback_host(std::string host) {
    std::ranges::transform(host, host.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    // curl's URL parser returns an IPv6 host with its brackets, hence "[::1]".
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad
    int a, b, c, d;
    char tail;
    auto octet = [](int v) { return v >= 0 && v <= 255; };
    return std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && octet(b) &&
           octet(c) && octet(d);
}

// One transfer in progress: the head is handed over just before the first chunk, or after the
// transfer when the body was empty.
struct Transfer {
    CURL* easy;
    const BodySink& sink;
    // Empty means no bound on the body.
    std::optional<std::uint64_t> max_body;
    // on_header fills its header list during the transfer; status and length are added in
    // deliver_head.
    ResponseHead head;
    bool head_delivered = false;
    std::optional<std::string> sink_error;
    std::uint64_t received = 0;
    std::optional<std::string> too_large;

    // False (and the reason kept) when the body would pass the caller's bound.
    bool within_bound(std::uint64_t more) {
        if (!max_body) return true;
        // A declared length over the bound refuses the body at its first chunk. Without one the
        // running total decides: with a bound of 100 and 60 received, 30 more pass, and a further
        // 20 would make 110 and fail.
        const std::uint64_t expected = std::max(received + more, head.content_length.value_or(0));
        if (expected <= *max_body) return true;
        too_large = too_large_text(*max_body);
        return false;
    }

    bool deliver_head() {
        if (head_delivered) return true;
        // Set before the sink is called, so on_head runs at most once even when it refuses.
        head_delivered = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        // curl reports -1 for an unknown length; content_length then stays empty.
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.content_length = static_cast<std::uint64_t>(length);
        if (auto ok = sink.on_head(head); !ok) sink_error = ok.error();
        return !sink_error;
    }
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The head must come first: the sink expects it before any chunk, and within_bound reads the
    // content length it sets. Returning 0 for a non-empty chunk makes curl stop the transfer.
    if (!t->deliver_head()) return 0;
    if (!t->within_bound(size * n)) return 0;
    // Counted only after the bound check, which adds the new chunk itself; counting earlier would
    // add it twice.
    t->received += size * n;
    if (auto ok = t->sink.on_chunk(std::string_view(data, size * n)); !ok) {
        t->sink_error = ok.error();
        return 0;
    }
    return size * n;
}

// Form: the upload could not be built and nothing was sent. NoResponse: it failed before any body
// byte arrived. Body: it broke off or grew too large after that. Sink: the caller's own callback
// refused.
struct Failure {
    enum class Kind { Form, NoResponse, Body, Sink } kind;
    std::string text;
};

// Success means that the transfer finished and the sink accepted the head and each chunk. The
// status code plays no part: a 404 or 500 is a success here.
std::expected<void, Failure> perform(const Request& request, const BodySink& sink) {
    global_init_once();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(Failure{Failure::Kind::NoResponse, "could not create an HTTP client"});
    CURL* c = easy.get();

    Transfer transfer{c, sink, request.max_body_bytes, {}};
    char detail[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // With redirects on, plain http is refused for the first address as well as for each hop, and
    // at most 10 hops are followed. Otherwise a 3xx answer is returned like any other response.
    if (request.follow_https_redirects) {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    } else {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    }
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    // The connect timeout is counted in seconds, so 10 becomes 10000 ms, while total_limit below
    // is already in milliseconds.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count() * 1000));
    // The transfer is given up when its speed stays below this many bytes per second for the whole
    // window, so a long but moving download may run on when no total limit is set.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_window.count()));
    if (request.total_limit) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit->count()));
    if (request.user_agent) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent->c_str());
    if (auto test_ca = test_hook(TestHook::CaFile)) curl_easy_setopt(c, CURLOPT_CAINFO, test_ca->c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer.head.headers);

    // A line break in a value would end the header and start another of the value's making.
    for (const auto& h : request.headers)
        if (std::ranges::any_of(h.name + h.value, [](char b) { return (b >= 0 && b < 0x20 && b != '\t') || b == 0x7F; }))
            return std::unexpected(Failure{Failure::Kind::NoResponse, fmt::format("the {} header holds a control character", h.name)});
    curl_slist* raw_list = nullptr;
    for (const auto& h : request.headers)
        raw_list = curl_slist_append(raw_list, (h.name + ": " + h.value).c_str());
    // A large body is sent at once rather than after a 100-continue round trip, and a raw body
    // gets no content type the caller did not choose.
    raw_list = curl_slist_append(raw_list, "Expect:");
    // Compared without case, so a caller's "content-type" is not overridden by the line below.
    bool has_type = std::ranges::any_of(request.headers, [](const Header& h) { return iequals(h.name, "Content-Type"); });
    // A name with nothing after the colon tells curl to leave out its own header, here the form
    // type it adds to raw bodies. A file part is exempt because its type carries the boundary curl
    // generates.
    if (request.body && !request.file_part && !has_type) raw_list = curl_slist_append(raw_list, "Content-Type:");
    std::unique_ptr<curl_slist, SlistDeleter> header_list(raw_list);
    // curl keeps the pointer and does not copy the list, so header_list has to outlive
    // curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());

    // Declared outside the branch so that the form lives through the transfer.
    std::unique_ptr<curl_mime, MimeDeleter> form;
    if (request.file_part) {
        std::string error;
        form = build_form(c, *request.file_part, error);
        if (!form) return std::unexpected(Failure{Failure::Kind::Form, error});
        curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());
    } else if (request.body) {
        // The size is given explicitly because the body may hold zero bytes. curl does not copy
        // the data, so request.body must stay unchanged until the transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    }
    // A GET with a body goes to the last branch, since CURLOPT_HTTPGET would drop the body.
    // CURLOPT_CUSTOMREQUEST changes only the method word, so a PUT keeps the body set above.
    if (request.method == "GET" && !request.body && !request.file_part) curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    else if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    const CURLcode rc = curl_easy_perform(c);
    // Checked before rc: when a callback stops the transfer curl reports only a write error, and
    // the real reason is in these two fields.
    if (transfer.sink_error) return std::unexpected(Failure{Failure::Kind::Sink, *transfer.sink_error});
    if (transfer.too_large) return std::unexpected(Failure{Failure::Kind::Body, *transfer.too_large});
    if (rc != CURLE_OK) {
        // A connection lost after the headers but before the first body byte still counts as
        // NoResponse, because the head is delivered with the first chunk.
        const auto kind = transfer.head_delivered ? Failure::Kind::Body : Failure::Kind::NoResponse;
        return std::unexpected(Failure{kind, transport_text(rc, detail)});
    }
    // Does nothing when a chunk already delivered the head; for an empty body or a HEAD request
    // this is where the sink gets it.
    if (!transfer.deliver_head()) return std::unexpected(Failure{Failure::Kind::Sink, *transfer.sink_error});
    return {};
}
}  // namespace

std::optional<std::string> Response::header(std::string_view name) const { return find_header(headers, name); }
std::optional<std::string> ResponseHead::header(std::string_view name) const { return find_header(headers, name); }

// Collects through a sink that never refuses, so no Sink failure can arise. A body that breaks off
// or is too large becomes a Transport error, and the part already collected is dropped.
std::expected<Response, Error> send(const Request& request) {
    Response response;
    const BodySink collect{
        [&](const ResponseHead& head) -> Status {
            response.status = head.status;
            response.headers = head.headers;
            return {};
        },
        [&](std::string_view chunk) -> Status {
            response.body.append(chunk);
            return {};
        },
    };
    if (auto done = perform(request, collect); !done) {
        const auto kind = done.error().kind == Failure::Kind::Form ? Error::Kind::Form : Error::Kind::Transport;
        return std::unexpected(Error{kind, std::move(done.error().text)});
    }
    return response;
}

std::expected<void, StreamFailure> stream(const Request& request, const BodySink& sink) {
    auto done = perform(request, sink);
    if (done) return {};
    using Stage = StreamFailure::Stage;
    switch (done.error().kind) {
        case Failure::Kind::Body: return std::unexpected(StreamFailure{Stage::Body, std::move(done.error().text)});
        case Failure::Kind::Sink: return std::unexpected(StreamFailure{Stage::Sink, std::move(done.error().text)});
        // Form and NoResponse both land here: in either case the sink has been given nothing.
        default: return std::unexpected(StreamFailure{Stage::NoResponse, std::move(done.error().text)});
    }
}

std::string too_large_text(std::uint64_t max_body_bytes) {
    return fmt::format("response body larger than {} bytes", max_body_bytes);
}

// Naming the type here also stops perform from adding its empty "Content-Type:" line.
Request json_request(std::string method, std::string url, std::string json_text) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = std::move(json_text);
    return r;
}

// The views point at string literals, so the result stays valid after the call; an unlisted code
// gives an empty view.
std::string_view reason_phrase(int status) {
    static constexpr std::pair<int, std::string_view> phrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
        {208, "Already Reported"}, {226, "IM Used"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
        {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
        {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
        {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (const auto& [code, phrase] : phrases)
        if (code == status) return phrase;
    return {};
}

// 404 gives "404 Not Found"; a code without a phrase, such as 599, gives just "599".
std::string status_text(int status) {
    auto phrase = reason_phrase(status);
    return phrase.empty() ? std::to_string(status) : fmt::format("{} {}", status, phrase);
}

Status check_service_url(std::string_view url, std::string_view setting_name) {
    auto parts = parse_url(url);
    if (!parts) return fail(fmt::format("{} is not a valid address: {}", setting_name, url));
    if (parts->scheme == "https") return {};
    if (parts->scheme == "http" && is_loopback_host(parts->host)) return {};
    return fail(fmt::format("{} must be an https:// address (plain http:// only for a loopback host): {}",
                            setting_name, url));
}
}  // namespace platform::http
