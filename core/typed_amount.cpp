#include "core/typed_amount.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/text.hpp"

namespace vornelok {
namespace {

// Past this an exponent only says "too far": such a value either has no room in the decimal or
// is zero, and the exponent's digits never become a count of zeros to write.
constexpr long long kExponentLimit = 1'000'000'000;
constexpr std::size_t kMostDigits = 39;  // of a 128-bit mantissa

bool digit(char c) { return c >= '0' && c <= '9'; }

// "-1.5e3", "2E+2", "1e-2": a plain number's form, then "e" or "E", an optional sign and digits.
// None when the text has another form or its value has no room in the decimal.
std::optional<Decimal> scientific(std::string_view text) {
    std::size_t at = 0;
    bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    std::string digits;      // the mantissa's significant digits, without its leading and trailing zeros
    long long zeros = 0;     // its trailing zeros, counted rather than written
    long long places = 0;    // its digits after the point
    bool point = false, any = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!digit(c)) return std::nullopt;
        any = true;
        if (point) ++places;
        if (c == '0') {
            if (!digits.empty()) ++zeros;
            continue;
        }
        if (digits.size() + std::size_t(zeros) >= kMostDigits) return std::nullopt;
        digits.append(std::size_t(zeros), '0');
        zeros = 0;
        digits += c;
    }
    if (!any || at == text.size()) return std::nullopt;
    ++at;
    bool lowers = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return std::nullopt;
    long long exponent = 0;
    for (; at < text.size(); ++at) {
        if (!digit(text[at])) return std::nullopt;
        exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentLimit);
    }
    // value = digits × 10^-scale
    long long scale = places - zeros + (lowers ? exponent : -exponent);
    if (digits.empty()) return Decimal::from_parts(0, int(std::clamp<long long>(scale, 0, Decimal::kMaxScale)));
    if (scale > Decimal::kMaxScale) return std::nullopt;
    if (scale < 0) {
        if (digits.size() + std::size_t(-scale) > kMostDigits) return std::nullopt;
        digits.append(std::size_t(-scale), '0');
        scale = 0;
    }
    auto whole = Decimal::parse(negative ? "-" + digits : digits);
    if (!whole) return std::nullopt;
    return Decimal::from_parts(whole->mantissa(), int(scale));
}

}  // namespace

Result<Decimal> typed_amount(std::string_view typed) {
    std::string plain;
    for (std::size_t at = 0; at < typed.size();) {
        text::CodePoint c = text::decode(typed, at);
        if (c.value == U',')
            plain += '.';
        else if (c.value == U'\u2212')
            plain += '-';
        else if (!text::is_space(c.value))
            plain.append(typed, at, c.size);
        at += c.size;
    }
    std::optional<Decimal> amount;
    if (auto read = Decimal::parse(plain))
        amount = *read;
    else if (plain.find_first_of("eE") != std::string::npos)
        amount = scientific(plain);
    if (!amount) return fail("не сумма: {}", text::escape(typed));
    if (amount->round_dp(2) != *amount) return fail("больше двух знаков после запятой");
    return *amount;
}

}  // namespace vornelok
