// Russian Agricultural Bank card account statement, bank code "rshb": header values printed
// under their labels and a table with one row per card operation (operation and processing
// dates, transaction amount with its currency mark, rouble amount, rouble fee, operation text
// that may wrap). A non-zero fee becomes an operation of its own, listed after all main ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::rshb {

// One table row while the table is read.
struct Row {
    const pdf::Line* date = nullptr;      // its text, page and y give the row's band
    std::vector<const pdf::Line*> cells;  // the band's other cells right of the date columns
    std::vector<std::string> extra;       // operation text wrapped under the row
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The value printed under a label.
Result<std::string> below(const std::vector<pdf::Line>& lines, std::string_view label);

// The currency of a country by its ISO 3166 three-letter code.
std::optional<std::string> country_currency(std::string_view code);

}  // namespace vornelok::parsers::rshb
