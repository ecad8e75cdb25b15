/*
 * Reads JSON text with a recursive reader that words and places its own syntax errors, and offers
 * helpers that print, describe, measure and check JSON values and UTF-8. parse_json runs Reader
 * over a whole text, while JsonReader hands out the same steps singly, so a caller can walk a
 * large list or object without holding all of it. Both share one cursor, nesting counter and value
 * budget inside Reader. Syntax errors travel as thrown Fault objects and become failed results in
 * parse_json or Impl::guarded. A caller stepping through a container must keep the order open,
 * then element or key with colon and value, then close.
 */
#include "platform/json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json_reader.hpp"

namespace platform {
std::string dump_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string dump_json(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string dump_json_pretty(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}
std::string dump_json_pretty(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {
// A reader of one JSON text whose fault descriptions are the ones users of the stored texts have
// always seen: "EOF while parsing a value at line 1 column 0", "expected value at line 1 column 1",
// "trailing characters at line 1 column 4" and their kin. Lines count from 1; the column is the
// number of bytes of the line up to the point where the fault was detected. A fault found while
// looking at a byte (not yet consumed) is placed on that byte; one found after consuming it, just
// past it. Nesting deeper than 127 lists or objects is refused.
struct Fault {
    // Holds the wording alone; placed() adds the line and column when the fault is turned into an
    // error text.
    std::string what;
    size_t at;  // bytes of the text before the fault's position
};

// What a value costs to hold, in units of one scalar in a list: a list or an object allocates
// its own storage, a member a node of its object's map besides its value. Weighed so, a text of
// empty objects runs out of its budget long before it runs out of memory.
constexpr size_t kContainerCost = 16;
// So {"a":1} costs 16 + 2 + 1 = 19, and a list of three numbers 16 + 3 = 19.
constexpr size_t kMemberCost = 2;

// A cursor over the text that throws Fault on the first error. The public steps trust their caller
// to follow the order of the grammar: open() and close() consume a byte without looking at it, and
// another() needs an open container. After a fault nothing is rolled back, so position, depth and
// budget stay where the failing step left them.
class Reader {
public:
    explicit Reader(std::string_view text, size_t max_values = SIZE_MAX) : s_(text), values_left_(max_values) {}

    // Reads exactly one value and refuses whatever follows it except white space.
    json document() {
        json value = value_();
        end();
        return value;
    }

    // Only white space may follow the value read.
    void end() {
        if (skip_space()) throw looking_at("trailing characters");
    }

    std::string placed(const Fault& f) const {
        size_t line_start = 0, line = 1;
        for (size_t k = 0; k < f.at; ++k)
            if (s_[k] == '\n') line_start = k + 1;
        for (size_t k = 0; k < line_start; ++k) line += s_[k] == '\n';
        return fmt::format("{} at line {} column {}", f.what, line, f.at - line_start);
    }

    // For a fault found after its byte was consumed: i_ already counts that byte.
    Fault consumed(std::string what) const { return {std::move(what), i_}; }
    // For a fault on the byte still to be read: one is added so that the column includes it, and
    // the minimum keeps the position inside the text when the end has been reached.
    Fault looking_at(std::string what) const { return {std::move(what), std::min(s_.size(), i_ + 1)}; }

    // The byte that starts the next value, after white space; '\0' at the end of the text.
    JsonReader::Next next() {
        // Moves the cursor over white space but not over the value, so calling it again gives the
        // same answer.
        if (!skip_space()) return JsonReader::Next::End;
        switch (peek()) {
            case 'n': return JsonReader::Next::Null;
            case 't': case 'f': return JsonReader::Next::Boolean;
            case '"': return JsonReader::Next::String;
            case '[': return JsonReader::Next::List;
            case '{': return JsonReader::Next::Map;
            default:
                // Only the first byte is looked at. A lone "-" is announced as a Number and fails
                // later, when value() reads it.
                return peek() == '-' || (peek() >= '0' && peek() <= '9') ? JsonReader::Next::Number
                                                                         : JsonReader::Next::Other;
        }
    }

    json value() { return value_(); }

    // One list or object at a time: open at its bracket, close at its closing bracket.
    void open() {
        // depth_ starts at 128 and is lowered before the test, so the 127th nested container
        // leaves 1 and is accepted, while the 128th reaches 0 and is refused.
        if (--depth_ == 0) throw looking_at("recursion limit exceeded");
        ++i_;
        // Pushed here and popped in close(), so the back of first_ belongs to the innermost open
        // container.
        first_.push_back(true);
    }
    // Consumes one byte unchecked. It is meant to run when element() or key() has returned false,
    // which leaves the cursor on the closing bracket.
    void close() {
        ++i_;
        ++depth_;
        first_.pop_back();
    }

    // Whether the open list has another element, the comma before it consumed; false at the
    // closing bracket, which stays unread.
    bool element() { return another(']', "EOF while parsing a list", "expected `,` or `]`"); }

    // The end of a list of which a fixed number of elements was wanted: its closing bracket.
    void end_of_list() {
        // Does not consult first_, so it fits after a value has been read, not in the middle of
        // one. On success it closes the list itself, and close() must not follow.
        if (!skip_space()) throw looking_at("EOF while parsing a list");
        if (peek() == ',') {
            ++i_;
            // skip_space() runs before looking_at() takes the position, so the fault lands on the
            // byte after the comma and its white space. In "[1,]" that is the bracket, at column
            // 4.
            throw looking_at(skip_space() && peek() == ']' ? "trailing comma" : "trailing characters");
        }
        if (peek() != ']') throw looking_at("trailing characters");
        close();
    }

    // The next key of the open object, its closing quote consumed; false at the closing brace,
    // which stays unread.
    bool key(std::string& out) {
        if (!another('}', "EOF while parsing an object", "expected `,` or `}`")) return false;
        // The cursor is on a byte other than the closing brace here, and a member can only begin
        // with a quote.
        if (peek() != '"') throw looking_at("key must be a string");
        ++i_;
        out = string();
        return true;
    }

    // Whether another element or member of the open container follows, the comma before it
    // consumed; false at its closing bracket, which stays unread.
    bool another(char closing, const char* eof_text, const char* separator_text) {
        // The flag is read and cleared in one go: the first call after open() expects no comma,
        // later ones demand it. "[1 2]" therefore fails on the second call, at the 2.
        bool first = first_.back();
        first_.back() = false;
        if (!skip_space()) throw looking_at(eof_text);
        if (peek() == closing) return false;
        if (!first) {
            if (peek() != ',') throw looking_at(separator_text);
            ++i_;
            if (!skip_space()) throw looking_at("EOF while parsing a value");
            // Without this test a closing bracket after a comma would pass as the start of another
            // element.
            if (peek() == closing) throw looking_at("trailing comma");
        }
        return true;
    }

    // Must run between key() and the member's value; key() stops right after the closing quote.
    void colon() {
        if (!skip_space()) throw looking_at("EOF while parsing an object");
        if (peek() != ':') throw looking_at("expected `:`");
        ++i_;
    }

private:
    bool more() const { return i_ < s_.size(); }
    // The next byte after white space, not consumed; false at the end.
    bool skip_space() {
        while (more() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
        return more();
    }
    // Reads without a bounds check, so more() or skip_space() must have returned true first.
    char peek() const { return s_[i_]; }
    // The number readers use this because a number may end with the text; '\0' is neither a digit
    // nor '.', 'e' or 'E', so it simply ends the number.
    char peek_or_null() const { return more() ? s_[i_] : '\0'; }

    // Reads one value of any kind, calling itself through list() and object(). The depth limit in
    // open() bounds that recursion.
    json value_() {
        if (!skip_space()) throw looking_at("EOF while parsing a value");
        // Paid before anything is read or allocated, so a budget that runs out is reported on the
        // value's first byte.
        charge(peek() == '[' || peek() == '{' ? kContainerCost : 1);
        switch (peek()) {
            case 'n': ++i_; ident("ull"); return nullptr;
            case 't': ++i_; ident("rue"); return true;
            case 'f': ++i_; ident("alse"); return false;
            case '-': ++i_; return integer(false);
            case '"': ++i_; return string();
            case '[': return list();
            case '{': return object();
            default:
                if (peek() >= '0' && peek() <= '9') return integer(true);
                throw looking_at("expected value");
        }
    }

    // Compares before subtracting, because values_left_ is unsigned and would wrap to a huge
    // budget. The budget is never refilled: successive value() calls on one reader draw on the
    // same amount.
    void charge(size_t cost) {
        if (values_left_ < cost) throw looking_at("too many values");
        values_left_ -= cost;
    }

    // Matches the rest of a literal whose first letter is already consumed. A wrong byte is
    // reported just past itself: "nxll" fails at column 2.
    void ident(const char* rest) {
        for (const char* p = rest; *p; ++p) {
            if (!more()) throw consumed("EOF while parsing a value");
            if (s_[i_++] != *p) throw consumed("expected ident");
        }
    }

    json list() {
        json out = json::array();
        open();
        while (element()) out.push_back(value_());
        close();
        return out;
    }

    json object() {
        json out = json::object();
        open();
        std::string key_text;
        while (key(key_text)) {
            colon();
            // Charged for each member as written, so a repeated key is paid for again although
            // only one value is kept: {"a":1,"a":2} costs 22 while being read.
            charge(kMemberCost);
            out[key_text] = value_();  // a repeated key keeps its last value
        }
        close();
        return out;
    }

    // After the opening quote.
    std::string string() {
        // Plain bytes are copied in runs, from start up to the next quote, backslash or control
        // character; escapes are decoded in between. The cast to unsigned char in the scan keeps
        // bytes from 0x80 up from counting as control characters where char is signed.
        std::string out;
        size_t start = i_;
        for (;;) {
            while (more() && peek() != '"' && peek() != '\\' && static_cast<unsigned char>(peek()) >= 0x20) ++i_;
            if (!more()) throw consumed("EOF while parsing a string");
            char c = s_[i_];
            out.append(s_.substr(start, i_ - start));
            ++i_;
            if (c == '"') {
                // Checked once for the whole string, so bad UTF-8 is reported just past the
                // closing quote and not at the offending byte.
                if (!is_valid_utf8(out)) throw consumed("invalid unicode code point");
                return out;
            }
            // The byte is consumed already, so a raw line break inside a string is reported at
            // column 0 of the following line.
            if (c != '\\') throw consumed("control character (\\u0000-\\u001F) found while parsing a string");
            escape(out);
            // The next run begins after the escape, whose source bytes must not be copied as well.
            start = i_;
        }
    }

    void escape(std::string& out) {
        if (!more()) throw consumed("EOF while parsing a string");
        switch (s_[i_++]) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': unicode_escape(out); return;
            default: throw consumed("invalid escape");
        }
    }

    std::uint32_t hex4() {
        // With fewer than four bytes left the text counts as ended, whatever those bytes are, and
        // the fault is placed at the end of the text.
        if (i_ + 4 > s_.size()) {
            i_ = s_.size();
            throw consumed("EOF while parsing a string");
        }
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) throw consumed("invalid escape");
            n = n * 16 + static_cast<std::uint32_t>(v);
        }
        return n;
    }

    void expect_escape_byte(char wanted) {
        if (!more()) throw consumed("EOF while parsing a string");
        bool ok = s_[i_] == wanted;
        ++i_;
        if (!ok) throw consumed("unexpected end of hex escape");
    }

    void unicode_escape(std::string& out) {
        std::uint32_t cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) throw consumed("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            expect_escape_byte('\\');
            expect_escape_byte('u');
            std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) throw consumed("lone leading surrogate in hex escape");
            cp = (((cp - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
        }
        append_utf8(out, cp);
    }

    // Writes one to four bytes, six bits in each byte after the first. U+20AC becomes E2 82 AC.
    // Surrogates must be ruled out beforehand, as unicode_escape() does.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Numbers: integers that fit stay integers (unsigned when positive); everything else becomes a
    // 64-bit float assembled from at most 19 significant digits and a power of ten.
    static bool overflows(std::uint64_t a, std::uint64_t digit, std::uint64_t max) {
        // Tells whether a * 10 + digit would exceed max without computing it. For max 2147483647
        // and a = 214748364, the digit 7 still fits and 8 does not.
        return a >= max / 10 && (a > max / 10 || digit > max % 10);
    }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Starts at the first digit, any minus sign being consumed already. Digits gather in 64 bits
    // until one more would not fit; then long_integer() takes over with that digit unread.
    json integer(bool positive) {
        if (!more()) throw consumed("EOF while parsing a value");
        char c = s_[i_++];
        if (c == '0') {
            // A leading zero must stand alone before the fraction or exponent: "01" is refused at
            // column 2.
            if (is_digit(peek_or_null())) throw looking_at("invalid number");
            return number_tail(positive, 0);
        }
        if (!is_digit(c)) throw consumed("invalid number");
        std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
        while (is_digit(peek_or_null())) {
            std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
            if (overflows(significand, digit, UINT64_MAX)) return long_integer(positive, significand);
            ++i_;
            significand = significand * 10 + digit;
        }
        return number_tail(positive, significand);
    }

    json number_tail(bool positive, std::uint64_t significand) {
        char c = peek_or_null();
        if (c == '.') return decimal(positive, significand, 0);
        if (c == 'e' || c == 'E') return exponent(positive, significand, 0);
        if (positive) return significand;
        // Negation in unsigned arithmetic wraps, and the sign of the result shows whether it
        // fitted. 9223372036854775808 becomes the smallest int64 and stays an integer; one more
        // wraps to a positive number and falls through to the float.
        auto negated = static_cast<std::int64_t>(0 - significand);
        // "-0" and values below the signed range are floats.
        if (negated >= 0) return -static_cast<double>(significand);
        return negated;
    }

    // Drops the digits that no longer fit and counts them as powers of ten. 18446744073709551616
    // is read as 1844674407370955161 with exp 1, giving about 1.8446744073709552e19.
    double long_integer(bool positive, std::uint64_t significand) {
        int exp = 0;
        for (;;) {
            char c = peek_or_null();
            if (is_digit(c)) { ++i_; ++exp; }
            else if (c == '.') return decimal(positive, significand, exp);
            else if (c == 'e' || c == 'E') return exponent(positive, significand, exp);
            else return from_parts(positive, significand, exp);
        }
    }

    // Each fraction digit joins the significand and lowers the exponent by one: "1.5" becomes 15
    // with exponent -1. exp_before carries the integer digits that long_integer() dropped.
    double decimal(bool positive, std::uint64_t significand, int exp_before) {
        ++i_;
        int exp_after = 0;
        while (is_digit(peek_or_null())) {
            std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
            // Further digits are skipped without touching the exponent, since they lie below the
            // precision already held.
            if (overflows(significand, digit, UINT64_MAX)) {
                while (is_digit(peek_or_null())) ++i_;
                char c = peek_or_null();
                if (c == 'e' || c == 'E') return exponent(positive, significand, exp_before + exp_after);
                return from_parts(positive, significand, exp_before + exp_after);
            }
            ++i_;
            significand = significand * 10 + digit;
            --exp_after;
        }
        // At least one digit must follow the point; "1." at the end of the text and "1.x" get
        // different wordings.
        if (exp_after == 0) throw looking_at(more() ? "invalid number" : "EOF while parsing a value");
        char c = peek_or_null();
        if (c == 'e' || c == 'E') return exponent(positive, significand, exp_before + exp_after);
        return from_parts(positive, significand, exp_before + exp_after);
    }

    // Adds the written exponent to the one gathered so far: "1.5e3" arrives as 15 with -1 and
    // leaves as 15 with 2, which is 1500. The result is a float even when it is whole.
    double exponent(bool positive, std::uint64_t significand, int starting) {
        ++i_;
        bool positive_exp = true;
        if (peek_or_null() == '+') ++i_;
        else if (peek_or_null() == '-') { ++i_; positive_exp = false; }
        if (!more()) throw consumed("EOF while parsing a value");
        char c = s_[i_++];
        if (!is_digit(c)) throw consumed("invalid number");
        std::int64_t exp = c - '0';
        while (is_digit(peek_or_null())) {
            std::int64_t digit = peek() - '0';
            ++i_;
            if (overflows(static_cast<std::uint64_t>(exp), static_cast<std::uint64_t>(digit), INT32_MAX)) {
                // An exponent past the int32 range can only mean overflow, unless the significand
                // is zero or the exponent negative; those give a zero that keeps its sign.
                if (significand != 0 && positive_exp) throw consumed("number out of range");
                while (is_digit(peek_or_null())) ++i_;
                return positive ? 0.0 : -0.0;
            }
            exp = exp * 10 + digit;
        }
        // Summed in 64 bits and then clamped, because starting and exp together may leave the int
        // range.
        std::int64_t total = positive_exp ? starting + exp : starting - exp;
        total = std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX);
        return from_parts(positive, significand, static_cast<int>(total));
    }

    // Scales the significand by a power of ten. Exponents below -308 are worked off in steps: for
    // -320 it divides by 1e308 and then by 1e12, so very small values can still come out as
    // subnormals.
    double from_parts(bool positive, std::uint64_t significand, int exp) {
        // Built once, on the first call. Each power is parsed on its own, so no error builds up
        // from repeated multiplication.
        static const auto pow10 = [] {
            std::array<double, 309> p{};
            for (int k = 0; k < 309; ++k) p[k] = std::strtod(fmt::format("1e{}", k).c_str(), nullptr);
            return p;
        }();
        double f = static_cast<double>(significand);
        for (;;) {
            // Negated as unsigned, because negating INT32_MIN as an int would overflow.
            unsigned mag = exp < 0 ? 0u - static_cast<unsigned>(exp) : static_cast<unsigned>(exp);
            if (mag < pow10.size()) {
                if (exp >= 0) {
                    f *= pow10[mag];
                    if (std::isinf(f)) throw consumed("number out of range");
                } else {
                    f /= pow10[mag];
                }
                break;
            }
            // Ends the loop for a zero significand with a huge exponent, and for values that have
            // already underflowed to zero.
            if (f == 0.0) break;
            if (exp >= 0) throw consumed("number out of range");
            f /= 1e308;
            exp += 308;
        }
        return positive ? f : -f;
    }

    // A view, not a copy: the text must outlive the reader.
    std::string_view s_;
    // Bytes consumed so far, and the base for every fault position.
    size_t i_ = 0;
    // Levels still allowed, lowered by open() and raised again by close().
    int depth_ = 128;
    size_t values_left_;
    std::vector<bool> first_;  // per open list or object: no element read yet
};
}  // namespace

// Keeps Reader out of the public class and is the border where its exceptions stop.
struct JsonReader::Impl {
    Impl(std::string_view text, size_t max_values) : reader(text, max_values) {}
    Reader reader;

    template <class F>
    auto guarded(F&& step) -> Result<std::invoke_result_t<F>> {
        // Only Fault is caught; other exceptions, such as a failed allocation, pass through to the
        // caller.
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                step();
                return {};
            } else {
                return step();
            }
        } catch (const Fault& f) {
            return fail(reader.placed(f));
        }
    }
};

// Prices a finished value by the weights Reader charges while reading, so the two can be compared.
// {"a":[1,2]} costs 16 + 2 + (16 + 1 + 1) = 36.
size_t json_value_cost(const ordered_json& value) {
    if (!value.is_structured()) return 1;
    size_t cost = kContainerCost;
    if (value.is_object())
        for (const auto& member : value.items()) cost += kMemberCost + json_value_cost(member.value());
    else
        for (const auto& element : value) cost += json_value_cost(element);
    return cost;
}

JsonReader::JsonReader(std::string_view text, size_t max_values) : impl_(std::make_unique<Impl>(text, max_values)) {}
// Defined here because Impl must be a complete type where its owner destroys it.
JsonReader::~JsonReader() = default;

// Needs no guard: looking at the next byte throws no Fault.
JsonReader::Next JsonReader::next() { return impl_->reader.next(); }
Result<json> JsonReader::value() {
    return impl_->guarded([&] { return impl_->reader.value(); });
}
// The value is parsed in full and then dropped, so its syntax is checked and its cost charged just
// as in value().
Status JsonReader::skip() {
    return impl_->guarded([&] { (void)impl_->reader.value(); });
}
Status JsonReader::end() {
    return impl_->guarded([&] { impl_->reader.end(); });
}
Status JsonReader::open() {
    return impl_->guarded([&] { impl_->reader.open(); });
}
Status JsonReader::close() {
    return impl_->guarded([&] { impl_->reader.close(); });
}
Result<bool> JsonReader::element() {
    return impl_->guarded([&] { return impl_->reader.element(); });
}
Status JsonReader::end_of_list() {
    return impl_->guarded([&] { impl_->reader.end_of_list(); });
}
// An empty optional means the closing brace was reached and is still unread, so close() comes
// next; after a key it is colon().
Result<std::optional<std::string>> JsonReader::key() {
    return impl_->guarded([&]() -> std::optional<std::string> {
        std::string k;
        if (!impl_->reader.key(k)) return std::nullopt;
        return k;
    });
}
Status JsonReader::colon() {
    return impl_->guarded([&] { impl_->reader.colon(); });
}

// Places a caller's own message at the current position, just past what has been read.
std::string JsonReader::fault(std::string_view what) const {
    return impl_->reader.placed(impl_->reader.consumed(std::string(what)));
}

// Scalars are read so that the text can quote them, which puts the position after them: "5" gives
// column 1. Lists and maps are only named and stay unread, so the position is just before their
// bracket. A malformed scalar returns its own syntax error instead.
std::string JsonReader::wrong_type(std::string_view expected) {
    Next n = next();
    if (n == Next::List) return fault(invalid_type(json::array(), expected));
    if (n == Next::Map) return fault(invalid_type(json::object(), expected));
    auto found = value();
    return found ? fault(invalid_type(*found, expected)) : found.error();
}

// Sets no value budget, so only the nesting limit applies.
Result<json> parse_json(std::string_view text) {
    Reader reader(text);
    try {
        return reader.document();
    } catch (const Fault& f) {
        return fail(reader.placed(f));
    }
}

namespace {
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", d);
    // A whole number prints without a point, as "5" for 5.0; the suffix keeps it distinguishable
    // from an integer in messages.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string integer_text(const json& v) {
    // Values above the int64 maximum exist only in the unsigned form and would print as negative
    // if read as signed.
    return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
}
}  // namespace

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", integer_text(v));
        case json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
        // Dumping adds the quotes and escapes, so control characters in the string cannot break up
        // the message.
        case json::value_t::string: return fmt::format("string {}", dump_json(v));
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_length(size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

template <class T>
Result<T> integer_of(const json& v, const char* type_name) {
    // True for both signed and unsigned storage, but not for floats, so 1.0 is refused as a wrong
    // type even though it is whole.
    if (!v.is_number_integer()) return fail(invalid_type(v, type_name));
    // The parser stores non-negative integers as unsigned, so they take this branch; negative ones
    // take the signed branch below.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail(fmt::format("invalid value: integer `{}`, expected {}", u, type_name));
        return static_cast<T>(u);
    }
    auto s = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
        // The sign is tested first: cast to uint64, -1 would become the largest value and pass the
        // range check for a 64-bit T.
        if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max())
            return fail(fmt::format("invalid value: integer `{}`, expected {}", s, type_name));
    } else {
        if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            return fail(fmt::format("invalid value: integer `{}`, expected {}", s, type_name));
    }
    return static_cast<T>(s);
}
// The template body exists only in this source file, so another T needs its own line here or it
// will not link.
template Result<std::int32_t> integer_of<std::int32_t>(const json&, const char*);
template Result<std::int64_t> integer_of<std::int64_t>(const json&, const char*);
template Result<std::uint32_t> integer_of<std::uint32_t>(const json&, const char*);
template Result<std::uint64_t> integer_of<std::uint64_t>(const json&, const char*);

// Rebuilds each code point from its bytes and then checks its range. Empty input is valid.
bool is_valid_utf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the input is invalid; this also keeps the loop below
        // within bounds.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses values written with more bytes than they need (C0 80 for 0), values above
        // U+10FFFF and surrogates.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        // Find the longest valid sequence starting here (1..4 bytes).
        bool ok = false;
        // Tries the shortest length first, so each turn copies one whole character.
        for (size_t len = 1; len <= 4 && i + len <= s.size(); ++len) {
            if (is_valid_utf8(s.substr(i, len))) {
                out.append(s.substr(i, len));
                i += len;
                ok = true;
                break;
            }
        }
        if (!ok) {
            // One U+FFFD per bad byte, moving on by a single byte so that valid text right after
            // it is kept: E2 82 followed by "A" gives two replacement characters and then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
}  // namespace platform
