// The URL Standard's basic URL parser, host parser and serialiser, written after the standard's own
// state machine so that its state-override setters come for free. Decisions are made on ASCII code
// points only, so the input is walked byte by byte: every byte of a non-ASCII code point lies in
// every percent-encode set.
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "platform/url.hpp"

namespace platform {
namespace {
// Lies outside 0 to 255, so no input byte can be mistaken for the end. The lookups cast to
// unsigned char first, since a signed 0xFF would otherwise equal it.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after is_hex. OR-ing 0x20 folds letters to lower case, so 'B' gives 'b' - 'a' + 10 =
// 11.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// '%' is in no set, so escapes already in the input pass through and are not encoded twice. Path
// builds on Query rather than SpecialQuery, so an apostrophe stays literal in a path but becomes
// %27 in the query of a special address.
bool in_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path: return in_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (!in_set(c, set)) {
        out += static_cast<char>(c);
        return;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

std::string encoded(std::string_view text, EncodeSet set) {
    std::string out;
    for (unsigned char c : text) append_encoded(out, c, set);
    return out;
}

// --- hosts ---------------------------------------------------------------------------------------

bool forbidden_host(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|': return true;
        default: return false;
    }
}
// Applied after percent-decoding, which is why '%' itself is refused: "a%2541" decodes once to
// "a%41", which still holds a '%' and fails.
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// Reads the text between the brackets. piece counts the 16-bit pieces filled so far, and compress
// is the index just after the zero piece that "::" stands for. Without "::" exactly eight pieces
// are needed.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    std::optional<int> compress;
    size_t p = 0;
    auto at = [&](size_t i) { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" takes up one zero piece itself, so "1:2:3:4:5:6:7::" is accepted, while after
        // eight written pieces it no longer fits.
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return std::nullopt;
        // The colon after a piece is consumed together with that piece, so a colon here completes
        // a "::". A second gap is refused, because the lengths of two gaps could not be told
        // apart.
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        // The digits just read as hex were the first decimal number of an IPv4 tail, so p goes
        // back over them. The tail fills two pieces, hence at most six may come before it.
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                std::optional<unsigned> v4;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    unsigned number = at(p) - '0';
                    if (!v4) v4 = number;
                    else if (*v4 == 0) return std::nullopt;
                    else v4 = *v4 * 10 + number;
                    if (*v4 > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", is refused; in "1::" another colon follows
            // and the next round handles it.
            if (at(p) == kEof) return std::nullopt;
        } else if (at(p) != kEof) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // The pieces after the gap move to the end and zeros take their place. For "1::2" piece is
        // 3 and compress is 2, so one swap exchanges address[7] with address[2], giving
        // 1,0,0,0,0,0,0,2.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces is written "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore_zero && a[i] == 0) continue;
        ignore_zero = false;
        if (i == best) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at index 0 both are needed. 1,0,0,2,0,0,3,4 gives "[1::2:0:0:3:4]": of two
            // equal runs the second stays written out.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", a[i]);
        out += buf;
        if (i != 7) out += ':';
    }
    return out + "]";
}

// An IPv4 part: decimal, "0x" hexadecimal or leading-zero octal. Values past 2^32 saturate, which
// every caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
    // An empty part is refused, but "0x" with nothing after it counts as 0. A single "0" is too
    // short for either prefix and is read as decimal, while "08" fails because 8 is no octal
    // digit.
    if (in.empty()) return std::nullopt;
    int radix = 10;
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        in.remove_prefix(2);
        radix = 16;
    } else if (in.size() >= 2 && in[0] == '0') {
        in.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (unsigned char c : in) {
        int d = radix == 16 ? (is_hex(c) ? hex_value(c) : -1) : (is_digit(c) ? c - '0' : -1);
        if (d < 0 || d >= radix) return std::nullopt;
        // With the cap at 2^40 the next value * 16 + 15 stays far inside 64 bits, and a capped
        // number is still above 2^32, the highest limit parse_ipv4 compares with.
        value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 40);
    }
    return value;
}

// Gives at least one part, even for empty text, so callers may use back() unchecked. The parts are
// views into s and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '.') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

bool ends_in_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](unsigned char c) { return is_digit(c); }))
        return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last part fills all the bytes that the earlier ones leave. "127.1" has two parts, so the
    // last must be below 2^24, and the result is (127 << 24) + 1, or 127.0.0.1.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t v = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) v += numbers[i] << (8 * (3 - i));
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

// UTS #46 ToASCII as the standard calls it: CheckHyphens off, CheckBidi and CheckJoiners on,
// non-transitional, no STD3 rules, no DNS length check. ASCII input without "xn--" labels only
// needs lower-casing.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool plain = std::all_of(domain.begin(), domain.end(), [](unsigned char c) { return c < 0x80; });
    if (plain)
        for (auto label : split_dots(domain))
            if (label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--") plain = false;
    if (plain) return ascii_lower(domain);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status),
        uidna_close);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &info, &status);
    // On overflow n is the length needed, so one retry is enough. status must be reset first,
    // because ICU functions return at once when handed a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        out.resize(n);
        n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
    }
    // ICU reports these length, hyphen and empty-label errors whatever options are set, so they
    // are masked out here; "a..b" gets through. Any other error bit refuses the name.
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(n);
    return out;
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
    if (!input.empty() && input.front() == '[') {
        // A lone "[" ends in "[" and fails here, so the size minus 2 below cannot wrap around.
        if (input.back() != ']') return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    if (opaque) {
        for (unsigned char c : input)
            if (forbidden_host(c)) return std::nullopt;
        return encoded(input, EncodeSet::C0Control);
    }
    // The order matters: decoding first lets "EX%41MPLE.com" become "example.com" and exposes a
    // hidden "%2F" to the check below. The IPv4 test comes last because the mapping can turn other
    // digit forms into ASCII ones.
    auto ascii = domain_to_ascii(lossy_utf8(percent_decode(input)));
    if (!ascii || ascii->empty()) return std::nullopt;
    for (unsigned char c : *ascii)
        if (forbidden_domain(c)) return std::nullopt;
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// --- the parser ----------------------------------------------------------------------------------

enum class State {
    // A whole address starts at SchemeStart; the setters enter at SchemeStart, Hostname or Port,
    // with that same state as the override.
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
    SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Hostname, Port, File, FileSlash,
    FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

// With normalized set only "C:" counts; otherwise the older spelling "C|" does too.
bool is_drive_letter(std::string_view s, bool normalized) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || (!normalized && s[1] == '|'));
}
bool starts_with_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_drive_letter(s.substr(0, 2), false)) return false;
    // The letter must be a whole segment: "C:/x" and "C:?q" match, "C:x" does not.
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}
// Path bytes are encoded before they reach the buffer, but '%' is left alone, so a dot written as
// "%2e" or "%2E" arrives intact and has to be recognised in that form.
bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
    std::string l = ascii_lower(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

void shorten_path(WebUrl& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_drive_letter(url.path[0], true)) return;
    if (!url.path.empty()) url.path.pop_back();
}

void copy_authority(WebUrl& url, const WebUrl& base) {
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

bool has_credentials(const WebUrl& url) { return !url.username.empty() || !url.password.empty(); }

// Runs the basic URL parser over `raw` into `url`. With an override state, `url` is an existing
// address whose one component is being set; false means the value was refused.
bool basic_parse(std::string_view raw, WebUrl& url, const WebUrl* base, std::optional<State> override_state) {
    std::string input;
    {
        size_t b = 0, e = raw.size();
        // Outer spaces and controls are dropped only when a whole address is parsed, not from a
        // setter's value. Tabs and line breaks go in both cases, wherever they stand, so "ht\ntp:"
        // reads as "http:".
        if (!override_state) {
            while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
            while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
        }
        for (size_t i = b; i < e; ++i)
            if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input += raw[i];
    }
    State state = override_state.value_or(State::SchemeStart);
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < n ? static_cast<unsigned char>(input[i]) : kEof; };

    auto to_query = [&] {
        url.query = "";
        state = State::Query;
    };
    auto to_fragment = [&] {
        url.fragment = "";
        state = State::Fragment;
    };
    // What follows an address that took the base's path and query: its own query, fragment or path.
    auto rest_after_base = [&](int c, std::ptrdiff_t& p, const auto& trim_base_path) {
        if (c == '?') {
            to_query();
        } else if (c == '#') {
            to_fragment();
        } else if (c != kEof) {
            // At the end of the input the base's path and query both stay, while a new path drops
            // the query. Trimming must come before p steps back, because the File state's callback
            // reads the input at p.
            url.query.reset();
            trim_base_path();
            state = State::Path;
            --p;
        }
    };

    // The end of the input is handed to the states as kEof, like one more character, so the loop
    // has no condition of its own. "--p" cancels the increment, and the next state then reads the
    // same character again.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        // Taken before the switch, so it reflects the scheme as this round began. States that
        // assign url.scheme must call url.special() again afterwards.
        const bool special = url.special();
        switch (state) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer += lower(static_cast<char>(c));
                    state = State::Scheme;
                } else if (!override_state) {
                    state = State::NoScheme;
                    --p;
                } else {
                    return false;
                }
                break;
            case State::Scheme:
                if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
                    buffer += lower(static_cast<char>(c));
                } else if (c == ':') {
                    if (override_state) {
                        // Ignored changes return true with url untouched: crossing between special
                        // and other schemes, giving "file" to an address with credentials or a
                        // port, and leaving "file" while the host is empty.
                        if (url.special() != is_special_scheme(buffer)) return true;
                        if ((has_credentials(url) || url.port) && buffer == "file") return true;
                        if (url.scheme == "file" && url.host && url.host->empty()) return true;
                    }
                    url.scheme = buffer;
                    if (override_state) {
                        if (url.port && url.port == default_port(url.scheme)) url.port.reset();
                        return true;
                    }
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (url.special() && base && base->scheme == url.scheme) {
                        // With a base of the same scheme "http:x" is a relative reference, and
                        // only "//" after the colon starts a new host.
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (at(p + 1) == '/') {
                        state = State::PathOrAuthority;
                        // Skips the slash already seen, so the next state only has to decide
                        // whether a second one follows and begins an authority.
                        ++p;
                    } else {
                        url.opaque_path = "";
                        state = State::OpaquePath;
                    }
                } else if (!override_state) {
                    // The text was no scheme after all, as with "a/b", so reading restarts: p = -1
                    // becomes 0 through the loop's increment.
                    buffer.clear();
                    state = State::NoScheme;
                    p = -1;
                } else {
                    return false;
                }
                break;
            case State::NoScheme:
                // Without a scheme a base is required, and a base with an opaque path has no
                // segments to resolve against, so it accepts nothing but a fragment such as "#x".
                if (!base || (base->opaque_path && c != '#')) return false;
                if (base->opaque_path) {
                    url.scheme = base->scheme;
                    url.opaque_path = base->opaque_path;
                    url.query = base->query;
                    to_fragment();
                } else {
                    state = base->scheme != "file" ? State::Relative : State::File;
                    --p;
                }
                break;
            case State::SpecialRelativeOrAuthority:
                if (c == '/' && at(p + 1) == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') state = State::Authority;
                else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::Relative:
                // base is not null here or in RelativeSlash, since the states that lead here have
                // checked it. The scheme must be set before the backslash test, which depends on
                // it.
                url.scheme = base->scheme;
                if (c == '/' || (url.special() && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    copy_authority(url, *base);
                    url.path = base->path;
                    url.query = base->query;
                    rest_after_base(c, p, [&] { shorten_path(url); });
                }
                break;
            case State::RelativeSlash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    copy_authority(url, *base);
                    state = State::Path;
                    --p;
                }
                break;
            case State::SpecialAuthoritySlashes:
                state = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && at(p + 1) == '/') ++p;
                else --p;
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    if (at_sign_seen) buffer = "%40" + buffer;
                    at_sign_seen = true;
                    for (unsigned char b : buffer) {
                        // The first colon alone separates name and password; later ones are
                        // encoded, so "u:p:q@" gives "u" and "p%3Aq".
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password : url.username, b, EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return false;
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::Host:
            case State::Hostname:
                if (override_state && url.scheme == "file") {
                    // File addresses have their own host rules, with an empty host allowed and no
                    // port, so the setter's value is read again from its start under FileHost.
                    --p;
                    state = State::FileHost;
                } else if (c == ':' && !inside_brackets) {
                    // Colons inside brackets belong to an IPv6 address and do not get here. The
                    // hostname setter refuses "h:80" outright rather than taking the "h".
                    if (buffer.empty()) return false;
                    if (override_state == State::Hostname) return false;
                    auto host = parse_host(buffer, !special);
                    if (!host) return false;
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    --p;
                    // Special schemes other than file need a host; other schemes may have an empty
                    // one, though a setter may not empty it while credentials or a port depend on
                    // it.
                    if (special && buffer.empty()) return false;
                    if (override_state && buffer.empty() && (has_credentials(url) || url.port)) return false;
                    auto host = parse_host(buffer, !special);
                    if (!host) return false;
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                    if (override_state) return true;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer += static_cast<char>(c);
                }
                break;
            case State::Port:
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') || override_state) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        // Checking the range after each digit keeps long inputs from overflowing:
                        // port is at most 65535 before it is multiplied. Leading zeros do no harm.
                        for (char d : buffer) {
                            port = port * 10 + (d - '0');
                            if (port > 65535) return false;
                        }
                        url.port = static_cast<std::uint16_t>(port);
                        if (url.port == default_port(url.scheme)) url.port.reset();
                        buffer.clear();
                    }
                    if (override_state) return true;
                    state = State::PathStart;
                    --p;
                } else {
                    return false;
                }
                break;
            case State::File:
                url.scheme = "file";
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    rest_after_base(c, p, [&] {
                        if (!starts_with_drive_letter(std::string_view(input).substr(p))) shorten_path(url);
                        else url.path.clear();
                    });
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_drive_letter(std::string_view(input).substr(p)) && !base->path.empty() &&
                            is_drive_letter(base->path[0], true))
                            url.path.push_back(base->path[0]);
                    }
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (!override_state && is_drive_letter(buffer, false)) {
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.host = "";
                        if (override_state) return true;
                        state = State::PathStart;
                    } else {
                        auto host = parse_host(buffer, !special);
                        if (!host) return false;
                        if (*host == "localhost") host = "";
                        url.host = std::move(*host);
                        if (override_state) return true;
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::PathStart:
                if (special) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (!override_state && c == '?') {
                    to_query();
                } else if (!override_state && c == '#') {
                    to_fragment();
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                } else if (override_state && !url.host) {
                    url.path.emplace_back();
                }
                break;
            case State::Path:
                if (c == kEof || c == '/' || (special && c == '\\') || (!override_state && (c == '?' || c == '#'))) {
                    const bool slash = c == '/' || (special && c == '\\');
                    // A dot segment at the end leaves an empty segment, which keeps the final
                    // slash: "/a/b/.." becomes "/a/" and "/a/." does too. Followed by a slash it
                    // adds nothing.
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment of a file path can be a drive, and it is stored
                        // as "C:" because shorten_path recognises just that form.
                        if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer, false)) buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        to_query();
                    }
                    if (c == '#') {
                        to_fragment();
                    }
                } else {
                    append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
                }
                break;
            case State::OpaquePath:
                if (c == '?') {
                    to_query();
                } else if (c == '#') {
                    to_fragment();
                } else if (c != kEof) {
                    // Opaque paths are not split, so dots and slashes mean nothing here and inner
                    // spaces stay literal.
                    append_encoded(*url.opaque_path, static_cast<unsigned char>(c), EncodeSet::C0Control);
                }
                break;
            case State::Query:
                // The query is collected raw and encoded in one go at its end, with a set that
                // depends on the scheme.
                if ((!override_state && c == '#') || c == kEof) {
                    *url.query += encoded(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
                    buffer.clear();
                    if (c == '#') {
                        to_fragment();
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;
            case State::Fragment:
                // A further "#" is ordinary text, so "#a#b" gives the fragment "a#b".
                if (c != kEof) append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
                break;
        }
        // A state that stepped back at the end of the input runs again; otherwise the end ends it.
        if (p >= n) return true;
    }
}
}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool WebUrl::special() const { return is_special_scheme(scheme); }

// Joins the fields as they are stored, without encoding or checking them, so code that writes a
// field directly must supply its serialised form.
std::string WebUrl::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (has_credentials(*this)) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    }
    if (opaque_path) {
        out += *opaque_path;
    } else {
        // Without "/." a path whose first segment is empty would begin with "//" and its next
        // segment would read back as a host: segments "" and "x" give "foo:/.//x".
        if (!host && path.size() > 1 && path[0].empty()) out += "/.";
        for (const auto& segment : path) out += "/" + segment;
    }
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

void WebUrl::set_protocol(std::string_view scheme_text) {
    // The parser may change its target before it fails, so it works on a copy that replaces the
    // object only on success. The added colon ends the scheme; empty text fails at once.
    WebUrl copy = *this;
    if (basic_parse(std::string(scheme_text) + ":", copy, nullptr, State::SchemeStart)) *this = std::move(copy);
}

void WebUrl::set_hostname(std::string_view host_text) {
    if (opaque_path) return;
    WebUrl copy = *this;
    if (basic_parse(host_text, copy, nullptr, State::Hostname)) *this = std::move(copy);
}

void WebUrl::set_port(std::string_view port_text) {
    if (!host || host->empty() || scheme == "file") return;
    // Empty text removes the port. This needs its own branch, since the Port state leaves the old
    // value in place when it has read no digits.
    if (port_text.empty()) {
        port.reset();
        return;
    }
    WebUrl copy = *this;
    if (basic_parse(port_text, copy, nullptr, State::Port)) *this = std::move(copy);
}

std::optional<WebUrl> parse_web_url(std::string_view input, const WebUrl* base) {
    WebUrl url;
    // A failed parse can leave url half filled, so it is handed out only on success.
    if (!basic_parse(lossy_utf8(input), url, base, std::nullopt)) return std::nullopt;
    return url;
}
}  // namespace platform
