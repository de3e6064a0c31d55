// Ozon Bank account movement certificate ("Справка о движении средств", "«ОЗОН Банк»"): header
// lines of the form label, colon, value; a table whose rows start with the date and time at the
// left, the document number, the purpose of payment and the signed amount with "₽"; the table
// ends at the totals.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::ozon {

// One operation while the table is cut.
struct Row {
    std::string date_time;  // "dd.mm.yyyy hh:mm:ss" as printed
    std::string document;   // digit groups of the document number, joined
    std::vector<std::string> description;
    std::size_t page = 0;
    double y = 0;
    std::optional<Decimal> amount;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The account currency of the header's currency value; only roubles are accepted.
Result<std::string> currency(std::string_view value);

}  // namespace vornelok::parsers::ozon
