/*
 * Converts between Decimal and double by way of text and wraps decimal arithmetic so that overflow
 * becomes an error. to_double() and from_double() report failure as none, while as_double() and
 * percent() turn some failures into 0.0 for callers that need a plain number.
 */
#include "core/invest/analytics/number.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace vornelok::invest::analytics::number {

std::optional<double> to_double(const Decimal& value) {
    std::string text = value.to_string();
    double out = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed; a partly read number counts as a failure.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

double as_double(const Decimal& value) { return to_double(value).value_or(0.0); }

std::optional<Decimal> from_double(double value, int places) {
    if (!std::isfinite(value)) return std::nullopt;
    // Room for the longest fixed text of a double (a subnormal has over a thousand digits).
    std::array<char, 1200> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc()) return std::nullopt;
    std::string_view text(buffer.data(), static_cast<size_t>(end - buffer.data()));
    size_t point = text.find('.');
    // Digits past the decimal's scale limit are cut here, before rounding, so 1e-40 becomes 0
    // instead of failing to parse.
    if (point != std::string_view::npos) text = text.substr(0, std::min(text.size(), point + 1 + Decimal::kMaxScale));
    // Fraction digits the mantissa cannot hold beside a large integer part are dropped.
    for (;;) {
        if (auto parsed = Decimal::parse(text)) return parsed->round_dp(std::min(places, Decimal::kMaxScale)).normalize();
        // Ends the loop: once no fraction digits remain to drop, the integer part itself does not
        // fit.
        if (point == std::string_view::npos || text.size() <= point + 1) return std::nullopt;
        text.remove_suffix(1);
    }
}

std::optional<double> percent(const Decimal& part, const Decimal& whole) {
    if (whole.is_zero()) return std::nullopt;
    auto share = part.checked_div(whole);
    // The whole is not zero here, so a failed division means the quotient is out of range.
    if (!share) return 0.0;
    auto hundredfold = share->checked_mul(Decimal(100));
    return hundredfold ? to_double(*hundredfold).value_or(0.0) : 0.0;
}

Result<Decimal> add(const Decimal& a, const Decimal& b) { return in_range(a.checked_add(b)); }

Result<Decimal> sub(const Decimal& a, const Decimal& b) { return in_range(a.checked_sub(b)); }

Result<Decimal> mul(const Decimal& a, const Decimal& b) { return in_range(a.checked_mul(b)); }

}  // namespace vornelok::invest::analytics::number
