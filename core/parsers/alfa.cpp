/*
 * Recognises and parses one bank's account statement from positioned text lines. parse first reads
 * the labelled header values, then cut_table groups the lines below the table heading into rows by
 * page and coordinates, and operation_of turns each row into an operation. The card phrase is read
 * last, from the joined description, because it can wrap over several lines. A missing or
 * unreadable required value ends the parse with an error.
 */
#include "core/parsers/alfa.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::alfa {

namespace {

// The text of a capture group; empty when the group took no part in the match.
std::string_view group(const Captures& c, std::size_t n) {
    auto g = c.group(n);
    return g ? g->text : std::string_view();
}

constexpr std::size_t kTitleLines = 5;    // the title stands among the first lines
constexpr std::size_t kHeaderLines = 60;  // header labels are looked up among the first lines
constexpr double kRowTolerance = 3.0;     // lines closer than this in y belong to one visual row
constexpr double kColumnSlack = 5.0;      // a cell lies within this of its column's left edge
// Left edges of the columns. With the slack of 5.0 a date must start between 22.2 and 32.2, so one
// at 33 opens no row.
constexpr double kDateColumn = 27.2;
constexpr double kCodeColumn = 96.4;
constexpr double kDescriptionColumn = 188.3;
constexpr double kAmountFrom = 480.0;  // amount cells start right of this


bool same_row(const pdf::Line& a, const pdf::Line& b) {
    // The same y occurs on every page, so the page must agree as well or rows of different pages
    // would merge.
    return a.page == b.page && std::abs(a.y - b.y) < kRowTolerance;
}

bool near(const pdf::Line& line, double column) { return std::abs(line.x - column) < kColumnSlack; }

// The views borrow the lines' text, so the lines must outlive the result.
std::vector<std::string_view> texts(const std::vector<pdf::Line>& lines) {
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}

const Regex& amount_cell() {
    // Needs a comma before the two decimals: -104,50 RUR matches, -104.50 RUR does not.
    static const auto p = Regex::constant(R"(^-?[\d\s]+,\d\d RUR$)");
    return p;
}

// A header balance or total: the value beside the label, digits with a comma and " RUR".
Result<Decimal> header_amount(const std::vector<pdf::Line>& header, std::string_view label) {
    static const auto value = Regex::constant(R"(^(-?[\d\s]+,\d\d) RUR$)");
    auto beside = TRY(common::need(common::right_of(header, label), label));
    // A missing label and a value of another shape give the same error, naming the label.
    auto digits = TRY(common::need(common::first(value, {beside}), label));
    return statement::money(digits);
}

struct Header {
    common::Period period;
    std::string contract;
    Date created;
    Decimal opening, closing, credit, debit;
};

Result<Header> read_header(const std::vector<pdf::Line>& lines) {
    static const auto period_line = Regex::constant(R"((За период .*))");
    static const auto period_dates = Regex::constant(R"(с (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    static const auto number = Regex::constant(R"(^(\d+)$)");
    // Cut to the lines there are, so a short input is not read past its end. A label beyond the
    // first 60 lines counts as missing.
    std::vector<pdf::Line> header(lines.begin(), lines.begin() + std::min(lines.size(), kHeaderLines));
    Header h;
    auto period_text = TRY(common::need(common::first(period_line, texts(header)), "период"));
    // A missing period line fails in the step above; a line without dates fails here with a
    // different error.
    h.period = TRY(common::period(period_dates, period_text));
    auto account = TRY(common::need(common::right_of(header, "Номер счета"), "Номер счета"));
    h.contract = TRY(common::need(common::first(number, {account}), "номер счёта"));
    auto created = TRY(common::need(common::right_of(header, "Дата формирования"), "Дата формирования"));
    h.created = TRY(statement::day(text::trim(created)));
    h.opening = TRY(header_amount(header, "Входящий остаток"));
    h.closing = TRY(header_amount(header, "Исходящий остаток"));
    h.credit = TRY(header_amount(header, "Поступления"));
    h.debit = TRY(header_amount(header, "Расходы"));
    return h;
}

// Signature block, page numbers and the officer's initials ("И.О.") never belong to a row.
bool is_furniture(std::string_view text) {
    static const auto initials = Regex::constant(R"(^\p{Lu}\.\p{Lu}\.)");
    for (auto prefix : {"Уполномоченное лицо", "(подпись", "(Ф.И.О.", "Страница "}) {
        if (text.starts_with(prefix)) return true;
    }
    // The initials line can stand in the description column, where it would otherwise be added to
    // the last row.
    return initials.find(text).has_value();
}

// Adds a line on the row of the record's date line to that record.
Status take_row_cell(Row& row, const pdf::Line& line) {
    // A cell right of 480 that does not look like an amount is in no other column either, so it is
    // dropped and the row is left without an amount, which operation_of reports.
    if (line.x > kAmountFrom && amount_cell().find(line.text)) {
        row.amount = TRY(statement::money(line.text));
    } else if (near(line, kCodeColumn)) {
        row.code = line.text;
    } else if (near(line, kDescriptionColumn)) {
        row.description.push_back(line.text);
    }
    return {};
}

Result<std::vector<Row>> cut_table(const std::vector<pdf::Line>& lines) {
    std::optional<pdf::Line> heading;
    std::vector<Row> rows;
    for (const auto& line : lines) {
        // The heading may be repeated on later pages; keeping the latest one lets its row of
        // captions be skipped there too.
        if (line.text.starts_with("Дата проводки")) {
            heading = line;
            continue;
        }
        // Before the first heading nothing can open a row, so dates in the header are ignored.
        if (!heading || same_row(line, *heading) || is_furniture(line.text)) continue;
        // The second caption line can stand lower than the heading's row, where same_row does not
        // catch it.
        if (line.text == "Сумма" || line.text == "в валюте счета") continue;
        // Both position and text count, since a description line may begin with a date too. The
        // date line must come before its row's other cells, which are attached to the last row
        // opened.
        if (near(line, kDateColumn) && common::is_date(line.text)) {
            rows.push_back(Row{.date_line = line, .description = {}, .code = std::nullopt, .amount = std::nullopt});
            continue;
        }
        if (rows.empty()) continue;
        if (same_row(line, rows.back().date_line)) {
            TRY(take_row_cell(rows.back(), line));
        } else if (near(line, kDescriptionColumn)) {
            // Just the column is checked, so a wrapped description may also go on across a page.
            rows.back().description.push_back(line.text);
        }
    }
    return rows;
}

// The card phrase of a card operation: card, transaction amount and currency, transaction day.
Status read_card_phrase(statement::Operation& op) {
    static const auto phrase = Regex::constant(
        R"(Операция по карте: (\S+), на сумму: ([\d.]+) (\w+), дата совершения\s*операции: (\d\d\.\d\d\.\d\d))");
    auto m = phrase.captures(op.description);
    // A missing phrase is not an error: op keeps the posting date, and kind stays unset unless
    // this is an interest payment.
    if (!m) {
        if (op.description.find("Выплата процентов") != std::string::npos) op.kind = "interest";
        return {};
    }
    // 220015******1234 becomes 1234.
    op.card = common::tail(group(*m, 1), 4);
    op.op_amount = TRY(statement::money(group(*m, 2)));
    static const auto rur = Regex::constant("RUR");
    // Gives roubles the same code as the statement's own currency; other codes pass unchanged.
    op.op_currency = rur.replace_all(group(*m, 3), "RUB");
    auto day = group(*m, 4);
    // The phrase has a two-digit year, read as 20xx: 03.03.24 becomes 03.03.2024. This replaces
    // the posting date in date; book_date keeps it.
    op.date = TRY(statement::day(fmt::format("{}.{}.20{}", day.substr(0, 2), day.substr(3, 2), day.substr(6, 2))));
    op.kind = "card_purchase";
    return {};
}

Result<statement::Operation> operation_of(const Row& row) {
    auto description = fmt::format("{}", fmt::join(row.description, " "));
    auto posted = TRY(statement::day(row.date_line.text));
    auto amount = TRY(common::need(row.amount, fmt::format("сумма операции {}", row.date_line.text)));
    auto op = statement::Operation::make(posted, amount, description);
    op.book_date = posted;
    op.doc_id = row.code;
    TRY(read_card_phrase(op));
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    // Keeps begin() + head within a shorter input, down to an empty one.
    auto head = std::min(lines.size(), kTitleLines);
    bool titled = std::any_of(lines.begin(), lines.begin() + head,
                              [](const pdf::Line& l) { return l.text == "Выписка по счету"; });
    return titled && std::any_of(lines.begin(), lines.end(), [](const pdf::Line& l) {
               return l.text.find("АЛЬФА-БАНК") != std::string::npos;
           });
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    // Read before the table, so a header error is reported ahead of a row error.
    auto header = TRY(read_header(lines));
    statement::Statement s;
    s.bank = "alfa";
    s.contract = header.contract;
    s.currency = "RUB";
    s.period_from = header.period.first;
    s.period_to = header.period.second;
    s.created = header.created;
    s.opening = header.opening;
    s.closing = header.closing;
    s.credit = header.credit;
    s.debit = header.debit;
    for (const auto& row : TRY(cut_table(lines))) s.operations.push_back(TRY(operation_of(row)));
    return s;
}

}  // namespace vornelok::parsers::alfa
