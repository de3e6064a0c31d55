// How the portfolio is spread: by class, by issuer, and, for the bonds alone, by rating group,
// time to maturity and coupon type, each label with its value and share of the group; and the
// warnings when one bond issuer or high-risk bonds take too large a part.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"

namespace vornelok::invest::analytics::structure {

// One position as the structure and risk views see it.
struct Item {
    std::string name;
    std::string ticker;  // empty when the instrument has none
    std::string kind;    // "bond", "share", "etf", "currency", …
    std::string rating;  // bonds only
    std::string risk;    // "низкий", "средний", "высокий"; bonds only
    Decimal value;
    std::optional<Date> maturity;
    bool floating = false;
};

struct Share {
    std::string label;
    Decimal value;
    double share = 0;  // percent of the group's total
};

struct Group {
    std::string title;
    std::vector<Share> shares;  // largest value first; equal values by label
    bool bonds = false;         // the group covers the bonds only
};

struct Structure {
    std::vector<Group> groups;  // class, issuer, rating, term, coupon
    std::vector<std::string> warnings;
};

// "число слишком велико" when a sum leaves the decimal's range.
Result<Structure> structure(const std::vector<Item>& items, Date today);

// "ОФЗ", "Корпоративные облигации", "Акции", "Фонды", "Деньги" or "Прочее".
std::string class_of(const Item& item);
// A bond's issuer from the leading words of its name; "Минфин (ОФЗ)" for government bonds; the
// name of anything else.
std::string issuer(const Item& item);
// "Госбумаги", "AAA", "AA", "A", "BBB", "Ниже BBB" or "Без рейтинга".
std::string rating_group(const Item& item);

}  // namespace vornelok::invest::analytics::structure
