/*
 * Implements decimal arithmetic on a signed 128-bit mantissa and a scale. Addition, subtraction
 * and comparison first bring both operands to one scale through aligned(); multiplication and
 * division work on the raw mantissas and round at the end. Work on absolute values is done in
 * unsigned Magnitude, because 2^127, the size of the smallest mantissa, has no positive signed
 * form. The checked functions report overflow as nullopt, and the binary operators wrap them and
 * throw instead.
 */
#include "core/decimal.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>

namespace vornelok {
namespace {

using Mantissa = Decimal::Mantissa;
using Magnitude = unsigned __int128;

constexpr int kMaxPower = 38;  // 10^38 is the largest power of ten below 2^127

// Filled at compile time; the index is the exponent, so a caller must keep it within 0..kMaxPower.
constexpr std::array<Magnitude, kMaxPower + 1> kPowers = [] {
    std::array<Magnitude, kMaxPower + 1> table{};
    table[0] = 1;
    for (int i = 1; i <= kMaxPower; ++i) table[i] = table[i - 1] * 10;
    return table;
}();

Mantissa power(int n) { return static_cast<Mantissa>(kPowers[n]); }

// The negation is done in unsigned arithmetic, where it is defined for -2^127 too and gives 2^127.
Magnitude magnitude(Mantissa m) { return m < 0 ? Magnitude(0) - Magnitude(m) : Magnitude(m); }

std::optional<Mantissa> scale_up(Mantissa m, int places) {
    // Beyond the table only zero can still be scaled, since any other mantissa times 10^39
    // overflows.
    if (places > kMaxPower) return m == 0 ? std::optional<Mantissa>(0) : std::nullopt;
    Mantissa out;
    if (__builtin_mul_overflow(m, power(places), &out)) return std::nullopt;
    return out;
}

// m / 10^places rounded to an integer by `mode`.
Mantissa scale_down(Mantissa m, int places, Rounding mode) {
    if (places == 0) return m;
    // A mantissa is below 1.8 × 10^38, less than half of 10^39, so it rounds to zero in either
    // mode.
    if (places > kMaxPower) return 0;
    Mantissa divisor = power(places);
    Mantissa q = m / divisor;
    // Doubling the remainder compares it with half the divisor without a fraction. It stays below
    // 2 × 10^38, which fits in 128 unsigned bits. Example: 2345 less one place gives q = 234 and
    // 10 against 10, a tie; 234 is even and stays, while 2355 gives 235, which is odd and becomes
    // 236.
    Magnitude rest = magnitude(m % divisor) * 2;
    Magnitude whole = magnitude(divisor);
    bool away = rest > whole || (rest == whole && (mode == Rounding::HalfAwayFromZero || q % 2 != 0));
    // The division truncates toward zero, so the step follows the sign of m, not of q, which may
    // be 0: -7 less one place gives q = 0, then -1.
    if (away) q += m < 0 ? -1 : 1;
    return q;
}

// Zero has no digits here, so checked_div does not count the leading zero of a quotient as
// significant.
int digits(Magnitude m) {
    int n = 0;
    while (m != 0) {
        m /= 10;
        ++n;
    }
    return n;
}

// The exact product of two mantissas, for one whose 128 bits overflow: a magnitude of 256 bits
// (four limbs, the lowest first) and its sign.
struct WideProduct {
    std::array<std::uint64_t, 4> limbs{};
    bool negative = false;

    WideProduct(Mantissa a, Mantissa b) : negative((a < 0) != (b < 0)) {
        Magnitude x = magnitude(a), y = magnitude(b);
        auto low = [](Magnitude v) { return static_cast<std::uint64_t>(v); };
        Magnitude x0 = low(x), x1 = x >> 64, y0 = low(y), y1 = y >> 64;
        // Schoolbook multiplication on 64-bit halves. The middle column adds three values below
        // 2^64, so its sum fits in a Magnitude, and its upper half carries into the high column.
        Magnitude p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
        Magnitude middle = (p00 >> 64) + low(p01) + low(p10);
        Magnitude high = (middle >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
        limbs = {low(p00), low(middle), low(high), low(high >> 64)};
    }

    // Divides by `divisor` in place; the remainder.
    std::uint64_t divide(std::uint64_t divisor) {
        Magnitude rest = 0;
        // Long division from the highest limb down. The remainder is below the divisor, so each
        // partial quotient fits in 64 bits.
        for (int i = 3; i >= 0; --i) {
            Magnitude part = (rest << 64) | limbs[i];
            limbs[i] = static_cast<std::uint64_t>(part / divisor);
            rest = part % divisor;
        }
        return static_cast<std::uint64_t>(rest);
    }

    // Drops `places` digits (at least one), halves to even.
    void round_off(int places) {
        constexpr int kChunk = 19;  // 10^19 is the largest power of ten in 64 bits
        bool below_half_digit = false;
        // All dropped digits but the highest go first, and only whether any was nonzero is kept.
        // For 21 places this divides by 10^19, then by 10, and the last division by 10 yields the
        // digit that decides the rounding.
        for (int rest = places - 1; rest > 0; rest -= kChunk)
            below_half_digit |= divide(static_cast<std::uint64_t>(kPowers[std::min(rest, kChunk)])) != 0;
        std::uint64_t digit = divide(10);
        if (digit > 5 || (digit == 5 && (below_half_digit || (limbs[0] & 1) != 0))) {
            // Adds one with carry: a limb that wraps to 0 passes the carry on, any other result
            // stops the loop.
            for (auto& limb : limbs)
                if (++limb != 0) break;
        }
    }

    std::optional<Mantissa> mantissa() const {
        if (limbs[2] != 0 || limbs[3] != 0) return std::nullopt;
        Magnitude m = (Magnitude(limbs[1]) << 64) | limbs[0];
        const Magnitude limit = Magnitude(1) << 127;
        // 2^127 itself is accepted only with a minus sign.
        if (m > limit || (m == limit && !negative)) return std::nullopt;
        return negative ? Mantissa(Magnitude(0) - m) : Mantissa(m);
    }
};

// A product whose mantissas overflow 128 bits: rounded, halves to even, to the most places that
// fit, and at most 28; false only when its value does not fit at all. Each try rounds the exact
// product, never an already rounded one. Kept out of line, and answering in place, so that the
// ordinary product stays as short as it was.
[[gnu::cold, gnu::noinline]] bool wide_product(Mantissa a, Mantissa b, Mantissa& product, int& scale) {
    const WideProduct exact(a, b);
    // Starts from the fewest digits that bring the scale to 28 or less and drops one more on each
    // try, down to a whole number. The first fit therefore keeps the most places.
    for (int dropped = std::max(scale - Decimal::kMaxScale, 0); dropped <= scale; ++dropped) {
        WideProduct rounded = exact;
        if (dropped > 0) rounded.round_off(dropped);
        if (auto m = rounded.mantissa()) {
            product = *m;
            scale -= dropped;
            return true;
        }
    }
    return false;
}

// An operator's value outside the range: the command that computes it answers kTooLarge.
[[noreturn]] void overflow() { throw Failure(std::string(kTooLarge)); }

// Brings both mantissas to the larger scale; nullopt when that overflows.
std::optional<std::pair<Mantissa, Mantissa>> aligned(const Decimal& a, const Decimal& b) {
    // The operand that already has the larger scale is multiplied by 1 and cannot overflow. So a
    // failure comes from the one with the smaller scale, which operator<=> relies on.
    int scale = std::max(a.scale(), b.scale());
    auto x = scale_up(a.mantissa(), scale - a.scale());
    auto y = scale_up(b.mantissa(), scale - b.scale());
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// floor(10 * rest / divisor) and the new remainder, for rest < divisor, without overflowing.
int next_digit(Magnitude& rest, Magnitude divisor) {
    constexpr Magnitude kDirect = ~Magnitude(0) / 10;
    if (rest <= kDirect) {
        Magnitude wide = rest * 10;
        rest = wide % divisor;
        return int(wide / divisor);
    }
    Magnitude acc = 0;
    int digit = 0;
    // Here 10 × rest would not fit, so rest is added ten times modulo divisor, and each wrap
    // counts one into the digit. acc stays below divisor, and comparing it with divisor - rest
    // avoids forming a sum that could overflow.
    for (int i = 0; i < 10; ++i) {
        if (acc >= divisor - rest) {
            acc -= divisor - rest;
            ++digit;
        } else {
            acc += rest;
        }
    }
    rest = acc;
    return digit;
}

}  // namespace

// from_parts fails only on a scale outside 0..28, so dereferencing its result is sound for the
// constant 2.
Decimal Decimal::from_minor(std::int64_t units) { return *from_parts(units, 2); }

Result<Decimal> Decimal::parse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    Magnitude m = 0;
    int scale = 0;
    bool point = false, any_digit = false;
    // Digits are gathered as a magnitude up to 2^127 and the sign is applied at the end, so the
    // smallest mantissa can be read. The same magnitude without a minus is refused after the loop.
    const Magnitude limit = Magnitude(1) << 127;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A second point falls through to the digit test and is reported as a bad character.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return fail("недопустимый символ в числе");
        any_digit = true;
        if (point && ++scale > kMaxScale) return fail("больше {} знаков после точки", kMaxScale);
        // Tests m × 10 + digit <= limit before computing it.
        if (m > (limit - (c - '0')) / 10) return fail("число слишком велико");
        m = m * 10 + Magnitude(c - '0');
    }
    if (!any_digit) return fail(text.empty() ? "пустой текст" : "в числе нет цифр");
    if (!negative && m == limit) return fail("число слишком велико");
    Mantissa signed_m = negative ? Mantissa(Magnitude(0) - m) : Mantissa(m);
    return *from_parts(signed_m, scale);
}

// The smallest mantissa has no positive counterpart, so for it the unary minus throws.
Decimal Decimal::abs() const { return mantissa_ < 0 ? -*this : *this; }

Decimal Decimal::round_dp(int places, Rounding mode) const {
    places = std::clamp(places, 0, kMaxScale);
    if (scale_ <= places) return *this;
    return *from_parts(scale_down(mantissa_, scale_ - places, mode), places);
}

std::optional<Decimal> Decimal::rescaled(int places) const {
    places = std::clamp(places, 0, kMaxScale);
    if (scale_ >= places) return round_dp(places);
    auto m = scale_up(mantissa_, places - scale_);
    if (!m) return std::nullopt;
    return from_parts(*m, places);
}

Decimal Decimal::normalize() const {
    Decimal d = *this;
    while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
        d.mantissa_ /= 10;
        --d.scale_;
    }
    return d;
}

// Unlike a product, a sum gives up no places to fit: 10^38 + 0.1 is nullopt, because 10^38 cannot
// be scaled up by ten.
std::optional<Decimal> Decimal::checked_add(const Decimal& other) const {
    auto pair = aligned(*this, other);
    if (!pair) return std::nullopt;
    Mantissa sum;
    if (__builtin_add_overflow(pair->first, pair->second, &sum)) return std::nullopt;
    return from_parts(sum, std::max(scale_, other.scale_));
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& other) const {
    auto pair = aligned(*this, other);
    if (!pair) return std::nullopt;
    Mantissa diff;
    if (__builtin_sub_overflow(pair->first, pair->second, &diff)) return std::nullopt;
    return from_parts(diff, std::max(scale_, other.scale_));
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& other) const {
    int scale = scale_ + other.scale_;
    Mantissa product;
    // On overflow the stored product is wrapped and unusable; wide_product starts again from the
    // operands and lowers scale by the places it drops. A product that fits but has over 28 places
    // is rounded in the other branch.
    if (__builtin_mul_overflow(mantissa_, other.mantissa_, &product)) {
        if (!wide_product(mantissa_, other.mantissa_, product, scale)) return std::nullopt;
    } else if (scale > kMaxScale) {
        product = scale_down(product, scale - kMaxScale, Rounding::HalfEven);
        scale = kMaxScale;
    }
    return from_parts(product, scale);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& other) const {
    if (other.mantissa_ == 0) return std::nullopt;
    bool negative = (mantissa_ < 0) != (other.mantissa_ < 0);
    Magnitude divisor = magnitude(other.mantissa_);
    Magnitude dividend = magnitude(mantissa_);
    Magnitude q = dividend / divisor;
    Magnitude rest = dividend % divisor;
    // value = q × 10^-exponent; the exponent may start below zero when the divisor has more
    // fractional digits than the dividend, and each produced digit raises it by one.
    int exponent = scale_ - other.scale_;
    const Magnitude limit = Magnitude(1) << 127;
    int significant = digits(q);
    // Produces digits by long division. While the exponent is negative it must go on even with no
    // remainder: 10 ÷ 0.5 starts as 10 / 5 = 2 with exponent -1 and needs one more digit, 0, to
    // become 20. After that it stops when the division is exact, or at 28 places or 28 significant
    // digits: 1 ÷ 8 yields 1, 2, 5 and ends as 0.125.
    while (exponent < 0 || (rest != 0 && exponent < kMaxScale && significant < kDivisionDigits)) {
        int digit = next_digit(rest, divisor);
        if (q > (limit - digit) / 10) return std::nullopt;
        q = q * 10 + digit;
        if (q != 0) ++significant;
        ++exponent;
    }
    if (rest != 0) {
        // One further digit decides the rounding. A 5 with a remainder behind it is above half; an
        // exact 5 goes to the even neighbour.
        int digit = next_digit(rest, divisor);
        if (digit > 5 || (digit == 5 && (rest != 0 || q % 2 != 0))) ++q;
    }
    // The magnitude 2^127 fits only a negative quotient (−2^127 ÷ 1).
    if (q > limit || (q == limit && !negative)) return std::nullopt;
    return from_parts(negative ? Mantissa(Magnitude(0) - q) : Mantissa(q), exponent);
}

// Negating -2^127 would give 2^127, one more than the largest mantissa.
Decimal Decimal::operator-() const {
    if (mantissa_ == Mantissa(Magnitude(1) << 127)) overflow();
    return *from_parts(-mantissa_, scale_);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    auto r = a.checked_add(b);
    if (!r) overflow();
    return *r;
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    auto r = a.checked_sub(b);
    if (!r) overflow();
    return *r;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    auto r = a.checked_mul(b);
    if (!r) overflow();
    return *r;
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    auto r = a.checked_div(b);
    if (!r) overflow();
    return *r;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    bool an = a.mantissa_ < 0, bn = b.mantissa_ < 0;
    // With the signs equal from here on, an overflow in aligned() can be settled by magnitude
    // alone.
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    if (auto pair = aligned(a, b)) return pair->first <=> pair->second;
    // The side that overflowed when scaled up has the larger magnitude.
    bool a_larger = a.scale_ < b.scale_;
    // Among negatives the larger magnitude is the smaller value.
    if (an) a_larger = !a_larger;
    return a_larger ? std::strong_ordering::greater : std::strong_ordering::less;
}

std::string Decimal::to_string() const {
    Magnitude m = magnitude(mantissa_);
    std::string digits_text;
    // Digits come out lowest first, and do-while gives zero its one digit. Padding then leaves at
    // least one digit before the point: mantissa 5 with scale 2 becomes "500", reversed "005",
    // then "0.05".
    do {
        digits_text.push_back(char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    while (int(digits_text.size()) <= scale_) digits_text.push_back('0');
    std::reverse(digits_text.begin(), digits_text.end());
    if (scale_ > 0) digits_text.insert(digits_text.size() - scale_, 1, '.');
    if (mantissa_ < 0) digits_text.insert(0, 1, '-');
    return digits_text;
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) { return out << value.to_string(); }

}  // namespace vornelok
