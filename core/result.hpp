// Result<T>: a value or the Russian error text that explains why there is none.
// Errors never cross a module as exceptions; each layer may prefix its own context.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace vornelok {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

template <class... Args>
std::unexpected<std::string> fail(fmt::format_string<Args...> pattern, Args&&... args) {
    return std::unexpected(fmt::format(pattern, std::forward<Args>(args)...));
}

// Puts the error of `r` into `pattern` ("не разобран ({})"); values pass unchanged.
template <class T>
Result<T> context(Result<T> r, std::string_view pattern) {
    if (r) return r;
    return std::unexpected(fmt::format(fmt::runtime(pattern), r.error()));
}

namespace detail {
template <class T>
T take(std::expected<T, std::string>&& r) { return std::move(*r); }
inline void take(std::expected<void, std::string>&&) {}
}  // namespace detail

}  // namespace vornelok

// TRY(expr): evaluates a Result; on error returns that error from the enclosing function,
// otherwise yields the value (nothing for Status).
#define TRY(...)                                                                      \
    ({                                                                                \
        auto try_result_ = (__VA_ARGS__);                                             \
        if (!try_result_) return std::unexpected(std::move(try_result_).error());     \
        ::vornelok::detail::take(std::move(try_result_));                             \
    })
