// Freedom Bank Kazakhstan current account statement, bank code "freedom": header values written
// to the right of their labels, a table with one row per operation (date, document number,
// signed amount, payment text that may wrap) and a footer with the operation count and the debit
// and credit turnovers. A card payment's text carries its transaction date, card, amount and
// currency, which are lifted into the operation. The statement states no balances.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::freedom {

// One operation row while the table is read.
struct Row {
    std::string date;
    std::vector<std::string> lines;
    std::optional<std::string> doc;
    std::size_t page = 0;
    double y = 0;
    std::optional<Decimal> amount;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The operation kind by the payment text.
std::string kind(std::string_view text);

}  // namespace vornelok::parsers::freedom
