// DOM.RF archive statement, bank code "dom-rf": the bank's older ledger printout. A header of
// lines ("Лицевой счёт …", "Период с … по …", "Валюта : …", balances with an А/П mark) and a
// table of rows (document, code, date, bank code, correspondent account, amount, payment text)
// closed by "Итого по оборотам". Debit and credit amounts look alike in the text, so the side of
// each amount is read from two extra readings of the page restricted to the debit and the credit
// column.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decimal.hpp"
#include "core/pdf/assemble.hpp"
#include "core/pdf/line.hpp"
#include "core/result.hpp"
#include "core/statement.hpp"

namespace vornelok::parsers::domrf_archive {

// The DOM.RF bank header, shared by both statement formats of the bank.
inline constexpr std::string_view kBankHeader = "АО \"Банк ДОМ.РФ\"";
// A line that begins with this marks the archive statement.
inline constexpr std::string_view kAccountMark = "Лицевой счёт ";

// The debit and the credit column as x-bands in points, read separately to tell the sides apart.
inline constexpr pdf::assemble::Band kDebitBand{300.0, 335.0};
inline constexpr pdf::assemble::Band kCreditBand{380.0, 400.0};

// Lines closer than this in y to a group's first line belong to its row.
inline constexpr double kRowTolerance = 3.0;

// One row group: consecutive lines on the first line's page and row.
struct Group {
    std::vector<pdf::Line> lines;
    std::size_t page = 0;
    double y = 0;
    double x = 0;
};

// One operation while the table is read.
struct Row {
    std::string doc;
    std::vector<std::string> lines;
    std::size_t page = 0;
    double y = 0;
    std::optional<Decimal> amount;
    std::chrono::year_month_day date;
};

// The archive signature in the first twelve lines: the bank header and a "Лицевой счёт " line.
bool detect(const std::vector<pdf::Line>& lines);

// The full reading of the document, then the debit band and the credit band readings.
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines, const std::vector<pdf::Line>& debit,
                                   const std::vector<pdf::Line>& credit);

std::vector<Group> rows_of(const std::vector<pdf::Line>& lines);
std::string join(const std::vector<pdf::Line>& lines);

// "dd/mm/yyyy" as a date.
Result<std::chrono::year_month_day> date(std::string_view text);

// A balance line's amount: negative for an active ("А") balance, positive for a passive ("П") one.
Result<Decimal> balance(std::string_view text);

// A row's amount with the payment text that may follow it in the same cell.
std::optional<std::pair<Decimal, std::optional<std::string>>> amount_and_desc(std::string_view text);

// Some line of a band reading carries a digit on that page and row.
bool hit(const std::vector<pdf::Line>& lines, std::size_t page, double y);

std::optional<std::string> kind(std::string_view text, bool credit);

}  // namespace vornelok::parsers::domrf_archive
