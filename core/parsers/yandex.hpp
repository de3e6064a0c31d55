// Yandex Bank statement under an agreement ("Выписка по договору"): header values, balances and
// totals printed below their labels at the right; a table whose first line of an operation holds
// the description start at the left, the operation date in the middle and, from about x 276, the
// processing date, the masked card and the amounts; the time and more description follow below.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/line.hpp"
#include "core/regex.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::yandex {

// One operation while the table is walked.
struct Row {
    std::string text;  // the first line's cells right of the description, ordered by x
    std::vector<std::string> description;
    std::optional<std::string> date;
    std::optional<std::string> time;
    std::size_t page = 0;
    double y = 0;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The text printed below a label at the right, or "в выписке нет: {label}".
Result<std::string> value_below(const std::vector<pdf::Line>& lines, std::string_view label);

// An operation's first line: processing date, masked card, amount in the operation currency with
// that currency as printed, amount in roubles with "₽".
const Regex& main_rx();

}  // namespace vornelok::parsers::yandex
