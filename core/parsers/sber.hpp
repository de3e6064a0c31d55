// Sberbank debit-card account statement ("Выписка по счёту дебетовой карты"), bank code "sber".
// A header of label/value pairs on the first page, then one table in which every operation takes
// two visual rows (date, time, category, amount; then processing date, code, description) and
// sometimes further rows of description.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::sber {

// One operation while the table is cut into rows.
struct Row {
    std::string date;
    std::string time;
    std::string category;
    std::vector<std::string> description;
    std::optional<std::string> processed;
    std::optional<std::string> doc_id;
    Decimal amount;
};

bool detect(const std::vector<pdf::Line>& lines);
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines);

// The currency name of the header as a code.
Result<std::string> currency(std::string_view name);

// The operation kind code by category and direction.
std::optional<std::string> kind(std::string_view category, std::string_view description, bool incoming);

}  // namespace vornelok::parsers::sber
