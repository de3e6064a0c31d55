// T-Bank account movement certificate ("Справка о движении средств"): header lines of the form
// label, colon, value; a table whose rows start with the date at the left, the time below it,
// the debit date, the amounts with their currency signs, the description and the card; totals
// "Пополнения:" and "Расходы:" after the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::tbank {

// One operation while the table is cut.
struct Row {
    std::string date;
    std::size_t page = 0;
    double y = 0;
    std::vector<std::string> cells;  // the row's own line, amount-and-description band
    std::vector<std::string> more;   // description lines below the row
    std::optional<std::string> debit_date;
    std::optional<std::string> card;
    std::optional<std::string> time;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The available balance and its day, when the header states one.
Result<std::optional<statement::DatedBalance>> available(const std::vector<pdf::Line>& lines);

// The currency code of a sign as the bank prints it ("₽" -> "RUB"); codes pass unchanged.
std::string sign_code(std::string_view printed);

}  // namespace vornelok::parsers::tbank
