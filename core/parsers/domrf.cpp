/*
 * Reads a statement from lines with page coordinates in two passes. The header pass looks up
 * labelled values, and a missing required one ends the parse before the table is touched. The
 * table pass walks the lines in the order given: a date cell opens a Row, later lines are placed
 * into the most recently opened row by x and y, and operation_of() then turns each row into an
 * operation. An error in one row fails the whole statement.
 */
#include "core/parsers/domrf.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/parsers/common.hpp"
#include "core/parsers/domrf_archive.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include <fmt/ranges.h>

namespace vornelok::parsers::domrf {

namespace {

constexpr std::size_t kHeaderLines = 3;     // the bank header stands this close to the top
constexpr std::size_t kArchiveLines = 12;   // the archive signature is looked for this far
constexpr std::size_t kPeriodLines = 10;
constexpr std::size_t kBalanceLines = 40;   // balance labels and their cells
constexpr double kRowTolerance = 3.0;       // cells closer than this in y share a row
constexpr double kColumnSlack = 5.0;        // a cell is in a column when strictly this close
constexpr double kDateColumn = 28.0;
constexpr double kNumberColumn = 108.0;
constexpr double kTextColumn = 168.0;
constexpr double kAmountColumn = 334.0;     // amount cells start here and run to the right edge
constexpr std::size_t kFormedDateLength = 10;  // "dd.mm.yyyy" before the time of formation

constexpr std::array<std::string_view, 7> kColumnHeaders{
    "Корреспондирующий", "Дата и время", "Об операции", "Сумма операции", "счёт", "Номер", "операции"};

std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < n && end < text.size(); ++taken) end += text::decode(text, end).size;
    return text.substr(0, end);
}

// Both bounds are excluded: for the date column at 28, x must lie between 23 and 33.
bool near(double x, double column) { return std::abs(x - column) < kColumnSlack; }

bool same_row(const pdf::Line& line, std::size_t page, double y) {
    return line.page == page && std::abs(line.y - y) < kRowTolerance;
}

std::vector<pdf::Line> head_of(const std::vector<pdf::Line>& lines, std::size_t n) {
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size()))};
}

Result<common::Period> read_period(const std::vector<pdf::Line>& lines) {
    static const auto pattern = Regex::constant(R"(от (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    for (const auto& line : head_of(lines, kPeriodLines)) {
        // The first such line decides: if its dates do not match, the error is returned and no
        // later line is tried.
        if (line.text.starts_with("за период")) return common::period(pattern, line.text);
    }
    return fail("в выписке нет: {}", "период");
}

// Opening is the first cell beside any "Баланс на" label, closing the last one.
Result<std::pair<Decimal, Decimal>> read_balances(const std::vector<pdf::Line>& lines) {
    // cells points into this copy, so it has to outlive both money() calls.
    auto top = head_of(lines, kBalanceLines);
    std::vector<const pdf::Line*> cells;
    for (const auto& label : top) {
        if (!label.text.starts_with("Баланс на")) continue;
        for (const auto& cell : top) {
            if (same_row(cell, label.page, label.y) && cell.x > label.x) cells.push_back(&cell);
        }
    }
    if (cells.empty()) return fail("в выписке нет: {}", "входящий баланс");
    auto opening = TRY(statement::money(cells.front()->text));
    // With a single cell, front and back are the same and both balances take its value.
    auto closing = TRY(statement::money(cells.back()->text));
    return std::pair{opening, closing};
}

Result<Decimal> labelled_money(const std::vector<pdf::Line>& lines, std::string_view label) {
    auto value = TRY(common::need(common::right_of(lines, label), label));
    return statement::money(value);
}

// The number cell carries the document number and, after its first space, the head of the text.
void read_number_cell(Row& row, std::string_view text) {
    // "123 Оплата услуг" gives doc "123" and head "Оплата услуг". Without a space, find returns
    // npos, the whole cell becomes the number and head is cleared, so the number cell has to come
    // before the text cell of its row.
    auto space = text.find(' ');
    row.doc = std::string(text.substr(0, space));
    auto rest = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    row.head = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
}

Status read_amount_cell(Row& row, std::string_view text) {
    // "- 1 234,56 RUB" splits into the sign and "1 234,56" and is stored as a negative amount.
    // Text of another shape is ignored here; if no amount cell matches, operation_of() reports the
    // row.
    static const auto pattern = Regex::constant(R"(([+-])\s*([\d\s]+,\d\d) RUB$)");
    auto m = pattern.captures(text);
    if (!m) return {};
    auto amount = TRY(statement::money(m->group(2)->text));
    if (m->group(1)->text == "-") amount = -amount;
    row.amount = statement::cents(amount);
    return {};
}

// Places one table line into the last row; lines that belong nowhere are dropped.
Status place(Row& row, const pdf::Line& line) {
    static const auto time_pattern = Regex::constant(R"(^в \d\d:\d\d$)");
    // The band is measured from the date cell that opened the row. Number and amount cells must
    // lie in it, while the time and further text lines may stand lower or on another page.
    bool in_band = same_row(line, row.page, row.y);
    if (in_band && near(line.x, kNumberColumn)) {
        read_number_cell(row, line.text);
    } else if (in_band && line.x >= kAmountColumn) {
        TRY(read_amount_cell(row, line.text));
    } else if (near(line.x, kDateColumn) && time_pattern.matches(line.text)) {
        row.time = line.text.substr(std::string_view("в ").size());
    } else if (near(line.x, kTextColumn)) {
        // Text on the date's row becomes the head unless the number cell already supplied one; the
        // rest collects in lines.
        if (in_band && !row.head) {
            row.head = line.text;
        } else {
            row.lines.push_back(line.text);
        }
    }
    return {};
}

Result<std::vector<Row>> read_rows(const std::vector<pdf::Line>& lines) {
    std::vector<Row> rows;
    bool in_table = false;
    bool row_open = false;
    for (const auto& line : lines) {
        const auto& text = line.text;
        if (text.starts_with("Операции по счёту")) {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        if (text.starts_with("Полная должность")) break;
        if (text.starts_with("Документ получен через")) {
            // Closes the row so that lines up to the next date cell are dropped instead of joining
            // its description.
            row_open = false;
            continue;
        }
        // Must come before place(), or a repeated column heading could end up in the open row as
        // description text.
        if (std::ranges::find(kColumnHeaders, text) != kColumnHeaders.end()) continue;
        if (near(line.x, kDateColumn) && common::is_date(text)) {
            rows.push_back(Row{text, line.page, line.y, {}, {}, {}, {}, {}});
            row_open = true;
            continue;
        }
        if (!row_open) continue;
        TRY(place(rows.back(), line));
    }
    return rows;
}

std::optional<std::string> kind_of(std::string_view joined, const Decimal& amount) {
    static const auto interest = Regex::constant(R"((?i)процент)");
    // The loan test comes first and ignores the sign; interest also needs a positive amount, so a
    // debit that merely mentions "процент" gets no kind.
    if (std::string_view(joined).contains("погашения") && std::string_view(joined).contains("КД")) return "loan_payment";
    if (interest.matches(joined) && amount > Decimal{}) return "interest";
    return std::nullopt;
}

// Only dots and spaces are stripped: the template's separator when head or text is empty.
std::string description_of(const Row& row, std::string_view joined) {
    // Head "Оплата" and text "по счёту." give "Оплата. по счёту": the closing dot goes too. With
    // both empty only ". " remains and the result is an empty string.
    auto text = fmt::format("{}. {}", row.head.value_or(""), joined);
    auto begin = text.find_first_not_of(". ");
    if (begin == std::string::npos) return {};
    auto end = text.find_last_not_of(". ");
    return text.substr(begin, end - begin + 1);
}

Result<statement::Operation> operation_of(const Row& row) {
    auto amount = TRY(common::need(row.amount, fmt::format("сумма операции {}", row.date)));
    auto joined = fmt::format("{}", fmt::join(row.lines, " "));
    auto date = TRY(statement::day(row.date));
    auto op = statement::Operation::make(date, amount, description_of(row, joined));
    op.book_date = date;
    op.kind = kind_of(joined, amount);
    op.time = row.time;
    if (row.doc && !row.doc->empty()) op.doc_id = row.doc;
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto top = head_of(lines, kHeaderLines);
    bool header = std::ranges::any_of(top, [](const auto& l) { return std::string_view(l.text).contains(domrf_archive::kBankHeader); });
    if (!header) return false;
    // The archive format carries the same bank header, so a line opening with the account mark
    // within the first twelve rules this parser out.
    auto signature = head_of(lines, kArchiveLines);
    return std::ranges::none_of(signature, [](const auto& l) { return l.text.starts_with(domrf_archive::kAccountMark); });
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    auto [from, to] = TRY(read_period(lines));
    auto formed = TRY(common::need(common::right_of(lines, "Дата и время формирования"), "Дата и время формирования"));
    auto contract = TRY(common::need(common::right_of(lines, "Номер счёта"), "Номер счёта"));
    auto created = TRY(statement::day(first_chars(formed, kFormedDateLength)));
    auto [opening, closing] = TRY(read_balances(lines));
    auto credit = TRY(labelled_money(lines, "Поступления"));
    auto debit = TRY(labelled_money(lines, "Списания"));

    statement::Statement s;
    s.bank = "dom-rf";
    s.currency = "RUB";
    s.contract = contract;
    s.period_from = from;
    s.period_to = to;
    s.created = created;
    s.opening = opening;
    s.closing = closing;
    s.credit = credit;
    s.debit = debit;
    // Optional: the one header value looked up here whose absence does not fail the parse.
    s.bank_id = common::right_of(lines, "Тип счёта");
    for (const auto& row : TRY(read_rows(lines))) s.operations.push_back(TRY(operation_of(row)));
    return s;
}

}  // namespace vornelok::parsers::domrf
