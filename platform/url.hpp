#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// Percent-decodes bytes ("%20" -> ' '); malformed escapes are kept as written.
std::string percent_decode(std::string_view text);
// Percent-encodes every byte except unreserved ones (A-Z a-z 0-9 - _ . ~).
std::string percent_encode(std::string_view text);

// For an absolute URL with a hierarchical path and no host or the host "localhost": the local
// path it denotes (segments percent-decoded, dot segments resolved, invalid UTF-8 replaced).
// Anything else (not a URL, another host, an opaque path) gives nullopt.
std::optional<std::string> local_path_of_url(std::string_view text);

// An absolute URL as the URL Standard (WHATWG) parses and serialises it: the special schemes with
// their default ports, IPv4 in all its number forms, IPv6 with compression, host names lower-cased
// and IDNA-mapped (UTS #46), percent-encoding by component. Parse, change a component through a
// setter, serialise; the setters refuse what the standard's setters refuse, changing nothing.
struct WebUrl {
    std::string scheme;
    std::string username, password;
    std::optional<std::string> host;  // serialised ("example.com", "127.0.0.1", "[::1]", or "" for file)
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;          // segments, when the path is not opaque
    std::optional<std::string> opaque_path;  // for addresses like "mailto:x"
    std::optional<std::string> query, fragment;

    bool special() const;
    std::string href() const;

    // The standard's protocol, hostname and port setters (the scheme without its ":").
    void set_protocol(std::string_view scheme_text);
    void set_hostname(std::string_view host_text);
    void set_port(std::string_view port_text);
};

// Parses `input` as an absolute address, or as a reference resolved against `base`.
std::optional<WebUrl> parse_web_url(std::string_view input, const WebUrl* base = nullptr);

// 80 for http and ws, 443 for https and wss, 21 for ftp; none for any other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);
}  // namespace platform
