/*
 * Converts dates and amounts to and from their stored form and turns failures into texts. number
 * and within share one check, which quotes the text as read or the value as printed.
 */
#include "core/store.hpp"

#include <limits>

#include "core/text.hpp"

namespace vornelok::store {

std::string iso(Date day) { return date::ymd(day); }

Result<Date> parse_iso(std::string_view text) {
    auto day = date::parse_ymd(text);
    if (!day) return fail("не дата {}: {}", text::quote(text), day.error());
    return *day;
}

Result<std::int64_t> minor(const Decimal& amount) {
    auto cents = amount.rescaled(2);
    // The mantissa at two places is the count of hundredths and can exceed int64, so its range is
    // tested before the cast: 92233720368547758.07 still fits.
    if (!cents || cents->mantissa() > std::numeric_limits<std::int64_t>::max() ||
        cents->mantissa() < std::numeric_limits<std::int64_t>::min())
        return fail("сумма в пределах i64");
    return static_cast<std::int64_t>(cents->mantissa());
}

namespace {

// `value`, written as `shown`, in the domain: its places first, then its range.
Status check(const Decimal& value, const Domain& domain, std::string_view shown) {
    // Trailing zeros do not count: 1.500 normalizes to one place and passes where two are allowed.
    if (value.normalize().scale() > domain.places)
        return fail("не число {}: больше {} знаков после точки", text::quote(shown), domain.places);
    if (value > domain.most) return fail("не число {}: {}", text::quote(shown), kTooLarge);
    if (value < domain.least) return fail("не число {}: {}", text::quote(shown), domain.below);
    return {};
}

}  // namespace

Result<Decimal> number(std::string_view text, const Domain& domain) {
    auto value = Decimal::parse(text);
    if (!value) return fail("не число {}: {}", text::quote(text), value.error());
    // Checked before rounding, so an excess digit is refused, not rounded off.
    TRY(check(*value, domain, text));
    return value->round_dp(domain.places);  // only zeros go
}

Status within(const Decimal& value, const Domain& domain) { return check(value, domain, value.to_string()); }

std::string db_err(std::string_view message) { return fmt::format("база: {}", message); }

}  // namespace vornelok::store
