// DOM.RF account statement, bank code "dom-rf": a header of labelled values (account, formation
// time, period, balances, turnovers) and a table "Операции по счёту" whose cells are placed into
// rows by position: date at the left margin with the time under it, document number, description
// lines and a signed rouble amount.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::domrf {

// One operation row while the table is read.
struct Row {
    std::string date;
    std::size_t page = 0;
    double y = 0;
    std::optional<std::string> doc;
    std::optional<std::string> head;
    std::vector<std::string> lines;
    std::optional<std::string> time;
    std::optional<Decimal> amount;
};

// The bank header stands in the first three lines and the archive statement's signature is absent.
bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

}  // namespace vornelok::parsers::domrf
