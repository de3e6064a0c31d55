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
    if (!cents || cents->mantissa() > std::numeric_limits<std::int64_t>::max() ||
        cents->mantissa() < std::numeric_limits<std::int64_t>::min())
        return fail("сумма в пределах i64");
    return static_cast<std::int64_t>(cents->mantissa());
}

Result<Decimal> number(std::string_view text, int places) {
    auto value = Decimal::parse(text);
    if (!value) return fail("не число {}: {}", text::quote(text), value.error());
    if (value->normalize().scale() > places)
        return fail("не число {}: больше {} знаков после точки", text::quote(text), places);
    if (*value >= Decimal(kMostStored) || *value <= Decimal(-kMostStored))
        return fail("не число {}: {}", text::quote(text), kTooLarge);
    return value->round_dp(places);  // only zeros go
}

std::string db_err(std::string_view message) { return fmt::format("база: {}", message); }

}  // namespace vornelok::store
