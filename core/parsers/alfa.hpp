// Alfa-Bank account statement ("Выписка по счету"): a header of label/value pairs, then one table
// whose rows start with the posting date at the left margin; card rows carry the card, the
// transaction amount and the transaction day in a fixed phrase inside the description.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::alfa {

// One operation while the table is cut: its date line and what was gathered beside and below it.
struct Row {
    pdf::Line date_line;
    std::vector<std::string> description;
    std::optional<std::string> code;
    std::optional<Decimal> amount;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

}  // namespace vornelok::parsers::alfa
