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

std::string db_err(std::string_view message) { return fmt::format("база: {}", message); }

}  // namespace vornelok::store
