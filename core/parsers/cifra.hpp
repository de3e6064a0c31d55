// Cifra bank personal-account statement, bank code "cifra": a ledger printout with the period and
// "Лицевой счёт № …" in the header, balance rows with a Кт/Дт mark, a totals row "ИТОГО", and
// operations as blocks of lines: the date at the left margin, the document requisites as digit
// groups, the amount in a debit or a credit column and the payment text on the right. The side
// comes from the amount's column, the kind from the correspondent account.
#pragma once

#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::cifra {

// One operation while the table is read.
struct Record {
    std::string date;
    std::string doc;
    std::string account;  // correspondent account, 20 digits
    Decimal amount;       // negative for a debit
    std::vector<std::string> lines;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The texts of the line's row, left to right, joined with one space.
std::string row_text(const std::vector<pdf::Line>& lines, const pdf::Line& line);

}  // namespace vornelok::parsers::cifra
