/*
 * Turns the positioned text lines of an account movement certificate into a statement. parse()
 * reads the header fields from the first lines, then walk_table() goes through all lines once in
 * list order and cuts the table into rows by x and y, and operation_of() reads each row with
 * regular expressions. The account currency has to be known before the rows are converted, because
 * each row is checked against it. TRY hands the first error straight to the caller, so there is no
 * partly filled statement.
 */
#include "core/parsers/tbank.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>

#include <fmt/format.h>

#include "core/accounts.hpp"
#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::tbank {

namespace {

// The text of a capture group; empty when the group took no part in the match.
std::string_view group(const Captures& c, std::size_t n) {
    auto g = c.group(n);
    return g ? g->text : std::string_view();
}

constexpr std::size_t kBankLines = 3;      // "«ТБАНК»" stands among the first lines
constexpr std::size_t kTitleLines = 8;     // so does the title
constexpr std::size_t kHeaderLines = 30;   // header map, period and available balance
constexpr std::size_t kCreatedLines = 10;  // the formation date at the top right
constexpr double kCreatedFrom = 400.0;     // ... right of this
constexpr double kRowTolerance = 3.0;      // lines closer than this in y belong to one visual row
constexpr double kColumnSlack = 6.0;       // a cell lies within this of its column's left edge
constexpr double kDateColumn = 56.0;
constexpr double kDebitDateColumn = 126.0;
constexpr double kCardColumn = 499.0;
constexpr double kCellsFrom = 193.0, kCellsTo = 493.0;  // amounts and the description start
constexpr double kMoreFrom = 383.0;                     // description lines below the row
constexpr std::size_t kTotalLookahead = 2;              // a total's amount follows its label

using Lines = std::vector<pdf::Line>;

// The limit is strict: for the column at 56 an x between 50 and 62 fits, but neither end does.
bool near(const pdf::Line& line, double column) { return std::abs(line.x - column) < kColumnSlack; }

// Copies the lines; a list shorter than n is taken whole.
Lines head(const Lines& lines, std::size_t n) { return Lines(lines.begin(), lines.begin() + std::min(lines.size(), n)); }

// Label (text before the first colon, untrimmed) to value (the rest, trimmed); later lines win.
std::map<std::string, std::string, std::less<>> header_map(const Lines& header) {
    std::map<std::string, std::string, std::less<>> map;
    for (const auto& line : header) {
        auto colon = line.text.find(':');
        if (colon == std::string::npos) continue;
        // Only the first colon splits, so "Номер договора: 51:23" gives "51:23". A blank before
        // the colon stays in the label, which lookup() would then not find.
        map[line.text.substr(0, colon)] = std::string(text::trim(std::string_view(line.text).substr(colon + 1)));
    }
    return map;
}

Result<std::string> lookup(const std::map<std::string, std::string, std::less<>>& map, std::string_view label) {
    auto found = map.find(label);
    if (found == map.end()) return fail("в выписке нет: {}", label);
    return found->second;
}

// An unset total means that its label was not met, which parse() keeps apart from a total of zero.
struct Totals {
    std::optional<Decimal> credit, debit;
};

// Every piece of state of the table walk.
struct Walk {
    std::vector<Row> rows;
    Totals totals;
    bool waiting = false;  // after a table heading, before its first row
    bool open = false;     // the last row can take lines
};

// Heights repeat from page to page, so the page has to match too. A line at 667.5 belongs to a row
// at 670, one at 667 does not.
bool on_row(const Row& row, const pdf::Line& line) {
    return line.page == row.page && std::abs(line.y - row.y) < kRowTolerance;
}

// The amount printed beside a total's label, among the next two lines.
Result<Decimal> total_after(const Lines& lines, std::size_t at) {
    static const auto amount = Regex::constant(R"(^[\d\s]+,\d\d\s*(₽|\$|€|¥|£|₸|[A-Z]{3})$)");
    const auto& label = lines[at];
    // Two lines are tried because another text may stand between label and amount. A candidate
    // counts only if it is level with the label and is an amount as a whole, such as "5 054,50 ₽".
    for (std::size_t i = at + 1; i < lines.size() && i <= at + kTotalLookahead; ++i) {
        if (std::abs(lines[i].y - label.y) < kRowTolerance && amount.find(lines[i].text)) {
            return statement::money(lines[i].text);
        }
    }
    return fail("в выписке нет: {}", label.text);
}

// The date cell fixes the page and height of the row, and take() measures later lines against
// them. The row is now open, and any wait after a heading is over.
void start_row(Walk& walk, const pdf::Line& line) {
    Row row;
    row.date = line.text;
    row.page = line.page;
    row.y = line.y;
    walk.rows.push_back(std::move(row));
    walk.waiting = false;
    walk.open = true;
}

// Sorts a line into the row by position. On the row's own height, x decides between debit date,
// cells and card; the bands do not overlap, as the cells end at 493 and the card column starts
// just above 499 - 6 = 493. The time stands under the date in the same column, and only the first
// one is kept. Below the row only the description band is read, and a line that fits nowhere is
// dropped.
void take(Row& row, const pdf::Line& line) {
    static const auto time = Regex::constant(R"(^\d\d:\d\d$)");
    bool row_line = on_row(row, line);
    if (row_line && near(line, kDebitDateColumn)) {
        row.debit_date = line.text;
    } else if (row_line && line.x > kCellsFrom && line.x < kCellsTo) {
        row.cells.push_back(line.text);
    } else if (row_line && near(line, kCardColumn)) {
        row.card = line.text;
    } else if (near(line, kDateColumn) && !row.time && time.find(line.text)) {
        row.time = line.text;
    } else if (!row_line && line.x > kMoreFrom && line.x < kCellsTo) {
        row.more.push_back(line.text);
    }
}

Result<Walk> walk_table(const Lines& lines) {
    Walk walk;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        // Totals are looked for before anything else, so they are found even while the walk waits
        // for a first row. Closing the row keeps texts between the two totals out of the last
        // description.
        if (line.text == "Пополнения:") {
            walk.totals.credit = TRY(total_after(lines, i));
            walk.open = false;
            continue;
        }
        if (line.text == "Расходы:") {
            walk.totals.debit = TRY(total_after(lines, i));
            // Ends the walk, so a date further down cannot start another row.
            break;
        }
        bool date_cell = near(line, kDateColumn) && common::is_date(line.text);
        // Skips the other cells of the heading, including its second line, until a date appears in
        // the date column. The heading may come again on a later page and starts the same wait.
        if (walk.waiting) {
            if (date_cell) start_row(walk, line);
            continue;
        }
        if (near(line, kDateColumn) && line.text == "Дата и время") {
            walk.waiting = true;
            continue;
        }
        if (date_cell) {
            start_row(walk, line);
            continue;
        }
        // A row can be open only after start_row() has added one, so back() is valid here.
        if (walk.open) take(walk.rows.back(), line);
    }
    return walk;
}

Result<statement::Operation> operation_of(const Row& row, std::string_view currency) {
    static const auto card_tail = Regex::constant(R"(\s(\d{4}|—)$)");
    // The groups are the amount and currency of the operation, the amount and currency of the
    // account, and the description. "-10.00 $ -950.00 ₽ Оплата AMAZON" gives -10.00, $, -950.00, ₽
    // and "Оплата AMAZON".
    static const auto main = Regex::constant(
        R"(^([+-][\d\s]+\.\d\d)\s+(\S+)\s+([+-][\d\s]+\.\d\d)\s+(₽|\$|€|¥|£|₸|[A-Z]{3})\s*(.*)$)");
    auto cells = fmt::format("{}", fmt::join(row.cells, " "));
    std::string_view main_text = cells;
    auto card = row.card;
    // Without a card cell the card may stand at the end of the text: "Оплата в CAFE 5678" gives
    // card 5678 and leaves "Оплата в CAFE". A dash there is cut off in the same way.
    if (!card) {
        if (auto m = card_tail.captures(main_text)) {
            card = std::string(group(*m, 1));
            main_text = main_text.substr(0, m->group(0)->begin);
        }
    }
    auto m = main.captures(main_text);
    if (!m) return fail("не разобрана строка {}: {}", row.date, text::quote(cells));
    // Both sides are compared as codes, so "₽" matches an account in RUB.
    if (sign_code(group(*m, 4)) != currency) {
        return fail("строка {}: сумма в {}, а счёт в {}", row.date, group(*m, 4), currency);
    }
    std::vector<std::string> parts{std::string(group(*m, 5))};
    parts.insert(parts.end(), row.more.begin(), row.more.end());
    auto description = std::string(text::trim(fmt::format("{}", fmt::join(parts, " "))));
    auto date = TRY(statement::day(row.date));
    auto amount = TRY(statement::money(group(*m, 3)));
    auto op = statement::Operation::make(date, amount, description);
    if (row.debit_date) op.book_date = TRY(statement::day(*row.debit_date));
    // The dash printed for an operation without a card leaves the field unset.
    if (card && !card->empty() && accounts::is_number(*card)) op.card = *card;
    if (sign_code(group(*m, 2)) != currency) {
        // The operation's own amount is kept only when its currency differs from the account's.
        // The first character is the sign, so -10.00 is stored as 10.00, and the currency stays as
        // printed, "$".
        op.op_amount = TRY(statement::money(group(*m, 1).substr(1)));
        op.op_currency = std::string(group(*m, 2));
    }
    op.time = row.time;
    return op;
}

bool says_no_operations(const Lines& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const pdf::Line& l) { return l.text.starts_with("Не нашли операций"); });
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto bank = head(lines, kBankLines);
    auto title = head(lines, kTitleLines);
    return std::any_of(bank.begin(), bank.end(),
                       [](const pdf::Line& l) { return l.text.find("«ТБАНК»") != std::string::npos; }) &&
           std::any_of(title.begin(), title.end(),
                       [](const pdf::Line& l) { return l.text == "Справка о движении средств"; });
}

std::string sign_code(std::string_view printed) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSigns{{
        {"₽", "RUB"}, {"$", "USD"}, {"€", "EUR"}, {"¥", "CNY"}, {"£", "GBP"}, {"₸", "KZT"},
    }};
    for (auto [sign, code] : kSigns) {
        if (printed == sign) return std::string(code);
    }
    return std::string(printed);
}

Result<std::optional<statement::DatedBalance>> available(const std::vector<pdf::Line>& lines) {
    static const auto balance = Regex::constant(R"(^Сумма доступного остатка на (\d\d\.\d\d\.\d{4}):\s*(.*\d.*)$)");
    auto header = head(lines, kHeaderLines);
    // The search uses a shorter text than the pattern, so a line that lacks its day or digits is
    // an error, while no such line at all gives an empty result.
    auto line = std::find_if(header.begin(), header.end(),
                             [](const pdf::Line& l) { return l.text.starts_with("Сумма доступного остатка"); });
    if (line == header.end()) return std::nullopt;
    auto m = balance.captures(line->text);
    if (!m) return fail("не разобран остаток: {}", text::quote(line->text));
    auto day = TRY(statement::day(text::trim(group(*m, 1))));
    auto amount = TRY(statement::money(group(*m, 2)));
    return statement::DatedBalance{day, amount};
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto period_dates = Regex::constant(R"(с (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    auto header = head(lines, kHeaderLines);
    auto map = header_map(header);
    auto period_line = std::find_if(header.begin(), header.end(),
                                    [](const pdf::Line& l) { return l.text.starts_with("Движение средств"); });
    if (period_line == header.end()) return fail("в выписке нет: {}", "период");
    auto period = TRY(common::period(period_dates, period_line->text));
    auto top = head(lines, kCreatedLines);
    // Being right of 400 tells this date from others near the top. is_date() also lets through
    // dates outside the calendar, such as 31.04.2024, which day() refuses below.
    auto created_cell = std::find_if(top.begin(), top.end(), [](const pdf::Line& l) {
        return l.x > kCreatedFrom && common::is_date(l.text);
    });
    if (created_cell == top.end()) return fail("в выписке нет: {}", "дата формирования");

    statement::Statement s;
    s.bank = "t-bank";
    s.contract = TRY(lookup(map, "Номер лицевого счета"));
    auto account = accounts::classify(s.contract);
    // An account number that yields no currency, such as 12345, counts as roubles.
    s.currency = account && account->currency ? *account->currency : "RUB";
    s.bank_id = TRY(lookup(map, "Номер договора"));
    s.period_from = period.first;
    s.period_to = period.second;
    s.created = TRY(statement::day(created_cell->text));
    s.balance = TRY(available(lines));

    auto walk = TRY(walk_table(lines));
    s.credit = walk.totals.credit;
    s.debit = walk.totals.debit;
    for (const auto& row : walk.rows) s.operations.push_back(TRY(operation_of(row, s.currency)));
    // Zero totals are set only when the statement itself says that it has no operations. Without
    // that notice they stay unset.
    if (!s.credit && s.operations.empty() && says_no_operations(lines)) {
        s.credit = Decimal::from_minor(0);
        s.debit = Decimal::from_minor(0);
    }
    return s;
}

}  // namespace vornelok::parsers::tbank
