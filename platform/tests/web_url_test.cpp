/*
 * Two tables pin down how platform::parse_web_url reads addresses and how the parsed result
 * changes under its setters. The first runs an input, with or without a base, through href_of and
 * compares the serialised text, a refused input showing as "failure". The second parses an address
 * that must succeed, applies up to three setters and checks href() afterwards. A refused setter
 * call shows up there as a part that kept its old value. The rows share no state, so a new one can
 * go anywhere in its table.
 */
#include <gtest/gtest.h>

#include "platform/url.hpp"

namespace {
using platform::parse_web_url;

// Parses `input`, against `base` when one is given, and folds both outcomes into one string so
// that a table can hold them. The parsed base stays in `b` while its address is passed on. A base
// that fails to parse leaves `b` empty, and the input is then read as if it had none.
std::string href_of(const char* input, const char* base = nullptr) {
    std::optional<platform::WebUrl> b;
    if (base) b = parse_web_url(base);
    auto url = parse_web_url(input, b ? &*b : nullptr);
    return url ? url->href() : "failure";
}

TEST(WebUrl, ParseAndSerialise) {
    struct Case { const char* input; const char* base; const char* href; const char* proves; };
    const Case cases[] = {
        {"HTTP://LOCALHOST:3000/a?code=A B#f", nullptr, "http://localhost:3000/a?code=A%20B#f", "scheme and host lower-cased"},
        {"https://example.com:443", nullptr, "https://example.com/", "default port dropped, empty path is /"},
        {"http://0x7f.1/", nullptr, "http://127.0.0.1/", "hexadecimal and short IPv4 forms"},
        {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/", "octal IPv4 part"},
        {"http://4294967295/", nullptr, "http://255.255.255.255/", "one 32-bit number"},
        {"http://4294967296/", nullptr, "failure", "past 32 bits"},
        {"http://1.2.3.4.5/", nullptr, "failure", "five IPv4 parts"},
        {"http://a.b.0x/", nullptr, "failure", "a last label that is a number but no IPv4 address"},
        {"http://[0:0::1]:80/", nullptr, "http://[::1]/", "IPv6 compressed"},
        {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/", "the first longest zero run is compressed"},
        {"http://[::ffff:1.2.3.4]/", nullptr, "http://[::ffff:102:304]/", "embedded IPv4"},
        {"http://[::1", nullptr, "failure", "an unclosed bracket"},
        {"http://Bücher.Example/", nullptr, "http://xn--bcher-kva.example/", "IDNA"},
        {"http://faß.de/", nullptr, "http://xn--fa-hia.de/", "non-transitional processing"},
        {"http://ＥＸＡＭＰＬＥ．ｃｏｍ/", nullptr, "http://example.com/", "full-width letters and dot mapped"},
        {"http://xn--/", nullptr, "failure", "invalid punycode"},
        {"http://%41.com/", nullptr, "http://a.com/", "percent-decoded host"},
        {"http://ex ample/", nullptr, "failure", "a forbidden host code point"},
        {"http://user:pa:ss@h/", nullptr, "http://user:pa%3Ass@h/", "userinfo encoding"},
        {"http://example.com./a/../b/./c/%2e%2E/d", nullptr, "http://example.com./b/d", "dot segments"},
        {"http://a/^{}`x", nullptr, "http://a/^%7B%7D%60x", "path encoding"},
        {"http://a/?'", nullptr, "http://a/?%27", "special-query encoding"},
        {"foo://h%41st/", nullptr, "foo://h%41st/", "opaque host kept"},
        {"mailto:someone@example.com", nullptr, "mailto:someone@example.com", "opaque path"},
        {"file://localhost/x", nullptr, "file:///x", "file localhost is the empty host"},
        {"http:example.com/x", nullptr, "http://example.com/x", "special scheme without slashes"},
        {"//evil.example/x", "https://app.example/base/p?q", "https://evil.example/x", "scheme-relative reference"},
        {"/api?code=X", "https://app.example:8443/base/p?q#f", "https://app.example:8443/api?code=X", "path reference"},
        {"../d", "http://a/b/c", "http://a/d", "relative path"},
        {"\\\\x\\y", "http://a/b", "http://x/y", "backslashes in special addresses"},
        {"/x", nullptr, "failure", "a reference without a base"},
    };
    // href_of returns a std::string, so this compares characters and not pointers; `proves` names
    // the row when it fails.
    for (const auto& c : cases) EXPECT_EQ(href_of(c.input, c.base), c.href) << c.proves;
}

TEST(WebUrl, SettersRefuseWhatTheStandardRefuses) {
    // A null field means that its setter is not called. An empty string is different: it is passed
    // on, and as a port it removes the one present.
    struct Case { const char* url; const char* scheme; const char* host; const char* port; const char* href; const char* proves; };
    const Case cases[] = {
        {"http://localhost:3000/p?q", "https", "app.example", "443", "https://app.example/p?q", "all three, default port"},
        {"http://localhost:443/p", "https", nullptr, nullptr, "https://localhost/p", "the new scheme's default port drops"},
        {"foo://localhost:3000/x", "https", "app.example", "443", "foo://app.example:443/x", "non-special to special refused"},
        {"http://localhost/x", "foo", nullptr, nullptr, "http://localhost/x", "special to non-special refused"},
        {"mailto:x", "https", "app.example", "443", "mailto:x", "an opaque path takes no host or port"},
        {"file:///p", "https", "app.example", "443", "file://app.example/p", "file with an empty host keeps its scheme"},
        {"http://h:8080/", nullptr, nullptr, "", "http://h/", "an empty port removes it"},
        {"http://h/", nullptr, nullptr, "99999", "http://h/", "an out-of-range port changes nothing"},
        {"http://h/", nullptr, "[::1]", nullptr, "http://[::1]/", "an IPv6 host"},
        {"http://h/", nullptr, "a:b", nullptr, "http://h/", "a hostname with a port refused"},
    };
    for (const auto& c : cases) {
        auto url = parse_web_url(c.url);
        // Stops the test at an address that does not parse, because the lines below dereference
        // the result.
        ASSERT_TRUE(url) << c.url;
        // The scheme goes first, and the file row depends on it: the change to https is tried
        // while the host is still empty and is refused, and only then does the host become
        // app.example.
        if (c.scheme) url->set_protocol(c.scheme);
        if (c.host) url->set_hostname(c.host);
        if (c.port) url->set_port(c.port);
        EXPECT_EQ(url->href(), c.href) << c.proves;
    }
}
}  // namespace
