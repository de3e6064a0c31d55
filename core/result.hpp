// Result<T>: a value or the Russian error text that explains why there is none.
// Errors never cross a module as exceptions; each layer may prefix its own context. The one
// exception is `Failure`, for the few places that cannot answer a Result (below).
#pragma once

#include <exception>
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

// An error text raised where no Result can carry it: an arithmetic operator whose value leaves
// the decimal's range, a thread that could not start. It ends the command, never the process:
// the worker helper carries it from its threads to the caller, and `answered` at a command's
// edge turns it back into the command's error text.
class Failure : public std::exception {
public:
    explicit Failure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// What `work()` answers, or the text of the Failure it raised.
template <class Work>
auto answered(Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const Failure& failure) {
        return fail(failure.text());
    }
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
