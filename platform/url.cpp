/*
 * Percent-encodes and decodes text, and extracts the path from a URL whose host is empty or
 * localhost. The extraction checks the scheme, cuts off query and fragment, separates host from
 * path, and rejects other hosts. It then resolves dot segments while the path is still encoded,
 * decodes the segments that remain and passes the joined result through lossy_utf8. Special
 * schemes get looser reading along the way, such as backslashes taken as slashes.
 */
#include "platform/url.hpp"

#include <vector>

#include "platform/json.hpp"

namespace platform {
namespace {
// Returns -1 for a character that is not a hex digit, which percent_decode uses to leave the text
// as it stands.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_special(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

std::string percent_decode(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // An incomplete or malformed escape such as "%4" or "%zz" is copied unchanged. Decoding is
        // a single pass: "%2541" becomes "%41", not "A".
        if (t[i] == '%' && i + 2 < t.size()) {
            int h = hexval(t[i + 1]), l = hexval(t[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

std::string percent_encode(std::string_view t) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : t) {
        // Anything outside this set is escaped byte by byte, the slash included, so this suits a
        // single component and not a whole path. A two-byte character such as C3 A9 becomes
        // "%C3%A9".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> local_path_of_url(std::string_view text) {
    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        // Also turns away text whose first colon comes after a slash, such as "a/b:c".
        if (!(alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    std::string scheme = lower(std::string(text.substr(0, colon)));
    std::string rest(text.substr(colon + 1));
    bool special = is_special(scheme);
    if (special)
        for (auto& c : rest)
            if (c == '\\') c = '/';
    // Query and fragment end the path.
    size_t cut = rest.find_first_of("?#");
    std::string hier = cut == std::string::npos ? rest : rest.substr(0, cut);

    std::string host;
    std::string path;
    bool has_authority = false;
    if (hier.rfind("//", 0) == 0) {
        has_authority = true;
        std::string after = hier.substr(2);
        size_t slash = after.find('/');
        std::string authority = slash == std::string::npos ? after : after.substr(0, slash);
        path = slash == std::string::npos ? "" : after.substr(slash);
        // The last '@' ends the user information, so "u@x@localhost" has the host localhost.
        size_t at = authority.rfind('@');
        if (at != std::string::npos) authority = authority.substr(at + 1);
        if (!authority.empty() && authority[0] == '[') {
            host = authority;  // IPv6 literal: never localhost by name
        } else {
            // The port is dropped and plays no part in the decision.
            size_t pc = authority.find(':');
            host = pc == std::string::npos ? authority : authority.substr(0, pc);
        }
        // Decoding goes before lower-casing so that an escaped capital is folded too:
        // "LOCAL%48OST" becomes "localhost".
        if (special) host = lower(percent_decode(host));
        if (host.empty() && special && scheme != "file") return std::nullopt;  // http:/// is invalid
    } else if (special && scheme != "file") {
        // "http:x/y" is read as "http://x/y".
        size_t b = hier.find_first_not_of('/');
        if (b == std::string::npos) return std::nullopt;
        std::string after = hier.substr(b);
        size_t slash = after.find('/');
        host = lower(slash == std::string::npos ? after : after.substr(0, slash));
        path = slash == std::string::npos ? "" : after.substr(slash);
        has_authority = true;
    } else if (special) {  // file: without authority
        path = hier;
        if (path.empty() || path[0] != '/') path = "/" + path;
    } else {
        if (hier.empty() || hier[0] != '/') return std::nullopt;  // opaque path: not hierarchical
        path = hier;
    }
    if (has_authority && !host.empty() && host != "localhost") return std::nullopt;

    // Split into segments, resolve dot segments, decode each.
    std::vector<std::string> segs;
    // A path that is not empty starts with '/' by now, so the walk begins behind it.
    size_t i = path.empty() ? std::string::npos : 1;
    if (path.empty()) {
        if (!special) return std::nullopt;
        path = "/";
        i = 1;
    }
    std::string cur;
    // Runs one step past the last character so that the final segment is handled as well.
    for (size_t k = i; k <= path.size(); ++k) {
        if (k == path.size() || path[k] == '/') {
            std::string low = lower(cur);
            if (low == "." || low == "%2e") {
                // A dot segment at the very end leaves an empty segment, which keeps the closing
                // slash: "/a/." gives "/a/" and "/a/b/.." gives "/a/".
                if (k == path.size()) segs.emplace_back();
            } else if (low == ".." || low == ".%2e" || low == "%2e." || low == "%2e%2e") {
                // At the root there is nothing to remove, so "/../a" gives "/a".
                if (!segs.empty()) segs.pop_back();
                if (k == path.size()) segs.emplace_back();
            } else {
                segs.push_back(cur);
            }
            cur.clear();
        } else {
            cur += path[k];
        }
    }
    std::string out;
    // Decoding waits until here so that an escaped slash does not split a segment during the walk.
    for (auto& s : segs) out += "/" + percent_decode(s);
    if (out.empty()) out = "/";
    return lossy_utf8(out);
}
}  // namespace platform
