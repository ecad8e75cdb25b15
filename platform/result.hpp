#pragma once
// Errors as values: every fallible function returns Result<T>; the text is built once, where the
// failure is understood, in the system's own words.
#include <expected>
#include <string>
#include <utility>

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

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
