#pragma once
// Errors as values: every fallible function returns Result<T>; the text is built once, where the
// failure is understood, in the system's own words.
#include <concepts>
#include <expected>
#include <string>
#include <utility>

// std::expected with the same interface, but a dropped one is a compile error: a failure is
// handled or discarded on purpose, with `(void)` and a comment saying why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
public:
    using std::expected<T, std::string>::expected;
    Result(std::expected<T, std::string> other) : std::expected<T, std::string>(std::move(other)) {}
    // Compared as the std::expected they are (its own comparison with "a value" would take the
    // other Result for one and recurse).
    template <class A, class B>
        requires std::same_as<A, Result> && std::same_as<B, Result>
    friend bool operator==(const A& a, const B& b) {
        return static_cast<const std::expected<T, std::string>&>(a) == static_cast<const std::expected<T, std::string>&>(b);
    }
};

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Passes a failure up in one line; yields the value otherwise.
#define TRY(expr)                                                                  \
    ({                                                                             \
        auto _try_r = (expr);                                                      \
        if (!_try_r) return std::unexpected(std::move(_try_r.error()));            \
        std::move(*_try_r);                                                        \
    })

// For Status-returning expressions (no value to yield).
#define TRY_STATUS(expr)                                                           \
    do {                                                                           \
        auto _try_s = (expr);                                                      \
        if (!_try_s) return std::unexpected(std::move(_try_s.error()));            \
    } while (0)
