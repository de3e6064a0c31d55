/*
 * Recognises a Yandex Bank statement and turns its positioned text lines into a
 * statement::Statement. parse finds the header fields by pattern in the opening lines and the
 * balances and totals by position below their labels, then has walk_table gather Row values and
 * operation_of convert each of them. The table is read by column position and height, because one
 * visual row arrives as several separate lines. A Row's text has to match main_rx, on which both
 * start_row and operation_of rely. The first failure ends parse with its error, so no partial
 * statement is returned.
 */
#include "core/parsers/yandex.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "core/parsers/common.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::yandex {

namespace {

// The text of a capture group; empty when the group took no part in the match.
std::string_view group(const Captures& c, std::size_t n) {
    auto g = c.group(n);
    return g ? g->text : std::string_view();
}

constexpr std::size_t kBankLines = 8;     // "Яндекс Банк" stands among the first lines
constexpr std::size_t kTitleLines = 3;    // the title begins one of the first lines
constexpr std::size_t kHeaderLines = 40;  // header texts
constexpr std::size_t kBelowLines = 3;    // a value stands among the lines after its label
constexpr double kValueFrom = 400.0;      // ... right of this
constexpr double kRowTolerance = 3.0;     // lines closer than this in y belong to one visual row
constexpr double kColumnSlack = 5.0;      // a cell lies within this of its column's left edge
constexpr double kStartColumn = 281.2;    // the processing date that starts an operation
// Equals kStartColumn minus kColumnSlack (281.2 - 5.0), so a cell that near accepts as the
// processing date also lands in the row text; the three values have to change together.
constexpr double kRowTextFrom = 276.2;    // the cells of the row text lie right of this
constexpr double kDateColumn = 211.2;
constexpr double kTimeColumn = 234.5;
constexpr double kDescriptionColumn = 20.0;

using Lines = std::vector<pdf::Line>;

bool near(const pdf::Line& line, double column) { return std::abs(line.x - column) < kColumnSlack; }

bool same_row(const pdf::Line& a, const pdf::Line& b) {
    return a.page == b.page && std::abs(a.y - b.y) < kRowTolerance;
}

// With whole_text the prefix may stand anywhere in a line, otherwise only at its start. n is cut
// to the number of lines, so a short document stays in bounds and an empty one gives false.
bool begins_any(const Lines& lines, std::size_t n, std::string_view prefix, bool whole_text) {
    auto end = lines.begin() + std::min(lines.size(), n);
    return std::any_of(lines.begin(), end, [&](const pdf::Line& l) {
        return whole_text ? l.text.find(prefix) != std::string::npos : l.text.starts_with(prefix);
    });
}

// Lines by page, so that gathering a visual row does not walk the whole document.
class Pages {
public:
    // Holds pointers into lines, so that vector has to outlive this object and must not change
    // meanwhile. Each page keeps its lines in document order.
    explicit Pages(const Lines& lines) {
        for (const auto& line : lines) pages_[line.page].push_back(&line);
    }

    std::vector<const pdf::Line*> row_of(const pdf::Line& line) const {
        std::vector<const pdf::Line*> row;
        auto page = pages_.find(line.page);
        if (page == pages_.end()) return row;
        for (const auto* other : page->second) {
            if (same_row(*other, line)) row.push_back(other);
        }
        return row;
    }

private:
    std::map<std::size_t, std::vector<const pdf::Line*>> pages_;
};

// Page furniture and column captions inside the table region.
bool is_furniture(std::string_view text) {
    static const auto initials = Regex::constant(R"(^\p{Lu}\.\p{Lu}\.)");
    for (auto prefix : {"Продолжение на следующей", "Страница ", "Описание операции", "С уважением",
                        "Начальник отдела", "платёжным картам", "АО «Яндекс Банк»"}) {
        if (text.starts_with(prefix)) return true;
    }
    // Captions are compared whole, so that a description which merely begins with a word such as
    // "операции" is kept.
    for (auto caption : {"МСК", "Дата", "операции", "Договора", "обработки", "Сумма в валюте", "Карта Сумма в валюте"}) {
        if (text == caption) return true;
    }
    return initials.find(text).has_value();
}

Result<Row> start_row(const pdf::Line& start, const Pages& pages) {
    static const auto dated_part = Regex::constant(R"(\s*(\d\d\.\d\d\.\d{4})$)");
    auto row_lines = pages.row_of(start);
    std::vector<const pdf::Line*> right;
    for (const auto* l : row_lines) {
        if (l->x > kRowTextFrom) right.push_back(l);
    }
    // Cells need not arrive from left to right, but main_rx expects that order, as in "05.03.2024
    // *1234 –104,50 ₽ –104,50 ₽".
    std::stable_sort(right.begin(), right.end(), [](const pdf::Line* a, const pdf::Line* b) { return a->x < b->x; });
    std::vector<std::string> cells;
    for (const auto* l : right) cells.push_back(l->text);
    Row row;
    row.text = fmt::format("{}", fmt::join(cells, " "));
    row.page = start.page;
    row.y = start.y;
    if (!main_rx().find(row.text)) return fail("не разобрана строка операции на стр. {}", start.page + 1);
    for (const auto* l : row_lines) {
        if (!row.date && near(*l, kDateColumn) && common::is_date(l->text)) row.date = l->text;
        if (near(*l, kDescriptionColumn)) row.description.push_back(l->text);
    }
    // Without a date in the middle column, one that ends the first description cell is used:
    // "Проценты на остаток 31.03.2024" gives 31.03.2024 and leaves "Проценты на остаток", since
    // the match takes in the blank before the date.
    if (!row.date && !row.description.empty()) {
        auto& part = row.description.front();
        if (auto m = dated_part.captures(part)) {
            row.date = std::string(group(*m, 1));
            part.resize(m->group(0)->begin);
        }
    }
    return row;
}

Result<std::vector<Row>> walk_table(const Lines& lines) {
    static const auto start = Regex::constant(R"(^\d\d\.\d\d\.\d{4}(\s|$))");
    static const auto time = Regex::constant(R"(^в \d\d:\d\d$)");
    Pages pages(lines);
    std::vector<Row> rows;
    bool open = false;
    for (const auto& line : lines) {
        if (line.text.starts_with("Входящий остаток")) {
            open = true;
            continue;
        }
        if (line.text.starts_with("Исходящий остаток")) break;
        if (!open || is_furniture(line.text)) continue;
        if (near(line, kStartColumn) && start.find(line.text)) {
            rows.push_back(TRY(start_row(line, pages)));
            continue;
        }
        if (rows.empty()) continue;
        auto& last = rows.back();
        // start_row has already taken the cells at this height; without this check the description
        // would be added twice.
        if (line.page == last.page && std::abs(line.y - last.y) < kRowTolerance) continue;
        if (near(line, kTimeColumn) && time.find(line.text)) {
            // The cut is in bytes: in UTF-8 the prefix has three, two for the letter and one for
            // the blank.
            last.time = line.text.substr(std::string_view("в ").size());
        } else if (near(line, kDescriptionColumn)) {
            // A description cell can precede the processing date of its own row, while last is
            // still the previous operation. A cell near the start column at the same height shows
            // that the text belongs to the next operation, where start_row collects it.
            auto row = pages.row_of(line);
            bool starts_other = std::any_of(row.begin(), row.end(), [](const pdf::Line* l) { return near(*l, kStartColumn); });
            if (!starts_other) last.description.push_back(line.text);
        }
    }
    return rows;
}

// An amount in the operation currency without its sign ("+", "-" or an en dash).
std::string_view unsigned_part(std::string_view signed_amount) {
    for (std::string_view sign : {"+", "-", "–"}) {
        if (signed_amount.starts_with(sign)) return signed_amount.substr(sign.size());
    }
    return signed_amount;
}

Result<statement::Operation> operation_of(const Row& row) {
    auto m = main_rx().captures(row.text);
    if (!m) return fail("не разобрана строка операции на стр. {}", row.page + 1);
    // The operation date found by start_row comes first; without one the processing date serves as
    // both date and book_date.
    auto date = TRY(statement::day(row.date ? std::string_view(*row.date) : group(*m, 1)));
    auto amount = TRY(statement::money(group(*m, 5)));
    auto op = statement::Operation::make(date, amount, fmt::format("{}", fmt::join(row.description, " ")));
    op.time = row.time;
    op.book_date = TRY(statement::day(group(*m, 1)));
    if (auto card = group(*m, 2); !card.empty()) op.card = std::string(card.substr(1));
    // Filled only for a foreign currency. From "–10,00 $ –950,00 ₽" op_amount becomes 10.00
    // without a sign, and the direction of the operation stays in amount, -950.00.
    if (group(*m, 4) != "₽") {
        op.op_amount = TRY(statement::money(unsigned_part(group(*m, 3))));
        op.op_currency = std::string(group(*m, 4));
    }
    if (op.card) op.kind = amount.is_negative() ? "card_purchase" : "refund";
    return op;
}

Result<Decimal> amount_below(const Lines& lines, std::string_view label) {
    return statement::money(TRY(value_below(lines, label)));
}

}  // namespace

// operation_of uses the groups by number: 1 processing date, 2 card with its asterisk (optional),
// 3 signed amount in the operation currency, 4 that currency, 5 signed amount in roubles. Both
// amounts need a sign and a comma before two decimals, so "+54.50" does not match.
const Regex& main_rx() {
    static const auto p = Regex::constant(
        R"(^(\d\d\.\d\d\.\d{4})\s+(?:(\*\d{4})\s+)?([+–-][\d\s]+,\d\d)\s+(\S+)\s+([+–-][\d\s]+,\d\d)\s+₽$)");
    return p;
}

// Case matters: the title has a small "д" in "договору", so the period line "Выписка по Договору
// за период" does not count as the title.
bool detect(const std::vector<pdf::Line>& lines) {
    return begins_any(lines, kBankLines, "Яндекс Банк", true) && begins_any(lines, kTitleLines, "Выписка по договору", false);
}

Result<std::string> value_below(const std::vector<pdf::Line>& lines, std::string_view label) {
    auto at = std::find_if(lines.begin(), lines.end(), [&](const pdf::Line& l) { return l.text.starts_with(label); });
    if (at != lines.end()) {
        // Limits the search to the lines that remain after the label; a label on the last line
        // gives an empty range and so the error below.
        auto end = at + 1 + std::min<std::ptrdiff_t>(kBelowLines, lines.end() - at - 1);
        auto value = std::find_if(at + 1, end, [](const pdf::Line& l) { return l.x > kValueFrom; });
        if (value != end) return value->text;
    }
    return fail("в выписке нет: {}", label);
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto period_line = Regex::constant(R"((Выписка по Договору за период.*))");
    static const auto period_dates = Regex::constant(R"(с (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    static const auto contract = Regex::constant(R"(^(408\d{17})$)");
    static const auto created = Regex::constant(R"(^Дата (\d\d\.\d\d\.\d{4})$)");
    static const auto agreement = Regex::constant(R"(№ (\S+) от)");
    std::vector<std::string_view> header;
    for (std::size_t i = 0; i < lines.size() && i < kHeaderLines; ++i) header.push_back(lines[i].text);

    statement::Statement s;
    s.bank = "yandex";
    auto period_text = TRY(common::need(common::first(period_line, header), "период"));
    auto period = TRY(common::period(period_dates, period_text));
    s.period_from = period.first;
    s.period_to = period.second;
    s.contract = TRY(common::need(common::first(contract, header), "номер счёта"));
    s.currency = "RUB";
    auto created_text = TRY(common::need(common::first(created, header), "дата выписки"));
    s.created = TRY(statement::day(text::trim(created_text)));
    // Not passed through common::need, so a missing agreement number does not fail the parse.
    s.bank_id = common::first(agreement, header);
    s.opening = TRY(amount_below(lines, "Входящий остаток"));
    s.closing = TRY(amount_below(lines, "Исходящий остаток"));
    // Printed with a minus but stored with the sign turned: "-1 054,50 ₽" becomes 1054.50.
    s.debit = -TRY(amount_below(lines, "Всего расходных операций"));
    s.credit = TRY(amount_below(lines, "Всего приходных операций"));
    for (const auto& row : TRY(walk_table(lines))) s.operations.push_back(TRY(operation_of(row)));
    return s;
}

}  // namespace vornelok::parsers::yandex
