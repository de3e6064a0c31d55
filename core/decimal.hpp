// Decimal: an exact decimal number, mantissa × 10^-scale with a signed 128-bit mantissa and a
// scale of 0..28. Every amount of money in the program is one of these (or integer minor units);
// floating point never touches money. The scale is kept as written ("20.00" stays 20.00) while
// comparison is by value (20 == 20.00). Arithmetic is exact; nothing ever wraps: the checked_*
// functions answer nullopt on overflow, and the operators raise `Failure` with kTooLarge, which
// ends the command that computes the value with that text (never the process).
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/result.hpp"

namespace vornelok {

enum class Rounding {
    HalfEven,          // 2.345 → 2.34, 2.355 → 2.36 (money)
    HalfAwayFromZero,  // 2.5 → 3, -2.5 → -3 (tax in whole roubles)
};

class Decimal {
public:
    using Mantissa = __int128;
    static constexpr int kMaxScale = 28;
    static constexpr int kDivisionDigits = 28;  // significant digits of a quotient
    static constexpr Mantissa kLargest = static_cast<Mantissa>((static_cast<unsigned __int128>(1) << 127) - 1);
    static constexpr Mantissa kSmallest = -kLargest - 1;

    constexpr Decimal() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    constexpr Decimal(T value) : mantissa_(value) {}

    // mantissa × 10^-scale; nullopt when the scale lies outside 0..28.
    static constexpr std::optional<Decimal> from_parts(Mantissa mantissa, int scale) {
        if (scale < 0 || scale > kMaxScale) return std::nullopt;
        Decimal d;
        d.mantissa_ = mantissa;
        d.scale_ = scale;
        return d;
    }
    // An integer of hundredths (kopecks): 1250 → 12.50.
    static Decimal from_minor(std::int64_t units);
    // "-12.50", "3", "0.5", ".5", "7.": optional "-", digits, at most one point; the scale is the
    // number of digits after the point. Errors are short Russian texts.
    static Result<Decimal> parse(std::string_view text);

    Mantissa mantissa() const { return mantissa_; }
    int scale() const { return scale_; }
    bool is_zero() const { return mantissa_ == 0; }
    bool is_negative() const { return mantissa_ < 0; }
    Decimal abs() const;

    // At most `places` fractional digits (a value with fewer keeps its scale).
    Decimal round_dp(int places, Rounding mode = Rounding::HalfEven) const;
    // Exactly `places` fractional digits: rounds half-even when shorter, pads with zeros when
    // longer; nullopt when padding overflows the mantissa.
    std::optional<Decimal> rescaled(int places) const;
    // Trailing fractional zeros removed: 20.500 → 20.5, 0.00 → 0.
    Decimal normalize() const;

    std::optional<Decimal> checked_add(const Decimal& other) const;
    std::optional<Decimal> checked_sub(const Decimal& other) const;
    // Rounded half-even to the most places that fit, and at most 28, so a product overflows only
    // when its value does not fit (its raw mantissa may take 256 bits).
    std::optional<Decimal> checked_mul(const Decimal& other) const;
    // To kDivisionDigits significant digits, halves to even; nullopt for a zero divisor.
    std::optional<Decimal> checked_div(const Decimal& other) const;

    // As the checked ones, an overflow (or a zero divisor) raising Failure(kTooLarge).
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

    // Plain text with the value's own scale: "-1234.50", "7", "0.00"; never "-0".
    std::string to_string() const;

private:
    Mantissa mantissa_ = 0;
    int scale_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Decimal& value);

// The answer of a computation over stored values that leaves the decimal's range.
inline constexpr std::string_view kTooLarge = "число слишком велико";

// A checked operation's value, or kTooLarge for its overflow: `TRY(in_range(a.checked_add(b)))`.
inline Result<Decimal> in_range(const std::optional<Decimal>& value) {
    if (!value) return fail(std::string(kTooLarge));
    return *value;
}

}  // namespace vornelok

template <>
struct fmt::formatter<vornelok::Decimal> : fmt::formatter<std::string_view> {
    auto format(const vornelok::Decimal& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(value.to_string(), ctx);
    }
};
