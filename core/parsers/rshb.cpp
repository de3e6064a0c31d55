/*
 * Turns the positioned text lines of a card statement into a statement::Statement, going by where
 * each line stands on the page. parse finds the period line, reads the header values with below,
 * has read_rows gather table lines into Row bands, and gives each band to operation_of, which
 * matches it against one pattern. The first step that fails ends the parse with its error, so no
 * partial statement comes back. Rows hold pointers into the caller's line vector, which must stay
 * alive and unchanged until the operations are built.
 */
#include "core/parsers/rshb.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include <fmt/ranges.h>

namespace vornelok::parsers::rshb {

namespace {

constexpr std::size_t kSignatureLines = 5;
constexpr double kValueColumnSlack = 3.0;       // a value stands strictly this close under its label's x
constexpr double kValueMinDrop = 8.0;           // and strictly between these distances below it
constexpr double kValueMaxDrop = 20.0;
constexpr double kRowTolerance = 3.0;           // lines closer than this in y share a row
constexpr double kColumnSlack = 4.0;            // a line is in a column when strictly this close
// With kColumnSlack this takes x from 23 to 31, both ends excluded.
constexpr double kDateColumn = 27.0;
constexpr double kWrapColumn = 362.0;           // the operation text column, where wrapped text goes
constexpr double kCellsFrom = 95.0;             // row cells right of the operation date

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCountryCurrencies{{
    {"VNM", "VND"}, {"THA", "THB"}, {"CHN", "CNY"}, {"KAZ", "KZT"}, {"TUR", "TRY"}, {"ARE", "AED"},
}};

bool near(double x, double column) { return std::abs(x - column) < kColumnSlack; }

bool same_row(const pdf::Line& a, const pdf::Line& b) {
    return a.page == b.page && std::abs(a.y - b.y) < kRowTolerance;
}

// Relies on input order: a date line opens a row and later lines go to the newest row, so a date
// has to come before its own cells.
std::vector<Row> read_rows(const std::vector<pdf::Line>& lines) {
    std::vector<Row> rows;
    const pdf::Line* anchor = nullptr;
    bool in_table = false;
    for (const auto& line : lines) {
        if (line.text.starts_with("Операции за период")) {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        bool at_date = near(line.x, kDateColumn);
        if (at_date && line.text == "операции") continue;
        if (at_date && line.text == "Дата и время") {
            anchor = &line;
            continue;
        }
        // A column heading at x 362 on a later page would otherwise be taken for wrapped text of
        // the last row.
        if (anchor && same_row(line, *anchor)) continue;
        if (at_date && common::is_date(line.text)) {
            rows.push_back(Row{&line, {}, {}});
            continue;
        }
        if (rows.empty()) continue;
        auto& row = rows.back();
        if (same_row(line, *row.date)) {
            if (line.x > kCellsFrom) row.cells.push_back(&line);
        } else if (std::abs(line.x - kWrapColumn) < kColumnSlack) {
            // The page is not compared here, so text carried over to the next page still joins the
            // last row.
            row.extra.push_back(line.text);
        }
    }
    return rows;
}

struct Parsed {
    statement::Operation main;
    std::optional<statement::Operation> fee;
};

std::string without(std::string_view text, std::string_view part) {
    std::string out;
    // An empty part would be found at 0 forever without moving on, hence the check.
    for (auto at = text.find(part); !part.empty() && at != std::string_view::npos; at = text.find(part)) {
        out.append(text.substr(0, at));
        text.remove_prefix(at + part.size());
    }
    out.append(text);
    return out;
}

// The card mark "**1234" at the end of the text names the card and leaves the text.
std::string take_card(statement::Operation& op, std::string_view text, std::string_view tail) {
    static const auto card = Regex::constant(R"(\s*\*\*(\d{4})$)");
    // Only tail, the text on the row's own line, is searched: once wrapped text is appended, the
    // mark may sit in the middle of text, where the pattern's $ would miss it.
    auto m = card.captures(tail);
    if (!m) return std::string(text::trim(text));
    op.card = std::string(m->group(1)->text);
    auto mark = std::string(text::trim(m->group(0)->text));
    return std::string(text::trim(without(text, mark)));
}

Result<Parsed> operation_of(const Row& row) {
    // Groups in order: processing date, transaction amount, currency mark, rouble amount, fee,
    // text. In "04.02.2024 -30.00 USD -2,700.00 ₽ 25.00 ₽ TUR, ANTALYA" they are 04.02.2024,
    // -30.00, USD, -2,700.00, 25.00 and "TUR, ANTALYA".
    static const auto pattern = Regex::constant(
        R"(^(\d\d\.\d\d\.\d{4})\s+(-?[\d,]+\.\d\d)\s+(\S+)\s+(-?[\d,]+\.\d\d)\s+₽\s+(-?[\d,]+\.\d\d)\s+₽\s*(.*)$)");
    auto cells = row.cells;
    // The pattern reads left to right, while cells come in input order.
    std::ranges::stable_sort(cells, {}, &pdf::Line::x);
    std::vector<std::string> texts;
    for (const auto* cell : cells) texts.push_back(cell->text);
    auto joined = fmt::format("{}", fmt::join(texts, " "));
    auto m = pattern.captures(joined);
    if (!m) return fail("не разобрана строка {}: {}", row.date->text, text::quote(joined));
    auto g = [&](std::size_t i) { return m->group(i)->text; };

    std::vector<std::string> parts{std::string(g(6))};
    parts.insert(parts.end(), row.extra.begin(), row.extra.end());
    auto date = TRY(statement::day(row.date->text));
    auto booked = TRY(statement::day(g(1)));
    auto amount = TRY(statement::money(g(4)));

    auto op = statement::Operation::make(date, amount, "");
    auto text = take_card(op, fmt::format("{}", fmt::join(parts, " ")), g(6));
    op.book_date = booked;
    op.description = text::squash(text);
    if (g(3) != "₽") {
        op.op_amount = TRY(statement::money(g(2))).abs();
        // The currency comes from the country code before the first comma, not from the printed
        // mark: "TUR, ANTALYA" gives TRY even when the mark says USD. Without a comma the whole
        // text is the code, and an unlisted country leaves the currency unset.
        op.op_currency = country_currency(text::trim(text.substr(0, text.find(','))));
        op.kind = amount < Decimal{} ? "card_purchase" : "refund";
    }
    auto fee = TRY(statement::money(g(5)));
    Parsed parsed{op, std::nullopt};
    if (fee != Decimal{}) {
        // The fee is stored as a charge whichever sign is printed: 25.00 and -25.00 both become
        // -25.00.
        auto charge = statement::Operation::make(date, -fee.abs(), fmt::format("Комиссия: {}", op.description));
        charge.book_date = booked;
        charge.kind = "fee";
        parsed.fee = charge;
    }
    return parsed;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto n = std::min(lines.size(), kSignatureLines);
    return std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n),
                       [](const auto& l) { return l.text == "Выписка по карточному счёту"; });
}

Result<std::string> below(const std::vector<pdf::Line>& lines, std::string_view label) {
    auto at = std::ranges::find_if(lines, [&](const auto& l) { return l.text == label; });
    if (at != lines.end()) {
        for (const auto& line : lines) {
            // y grows upwards, so a value at 766 under a label at 780 has a drop of 14.
            double drop = at->y - line.y;
            if (line.page == at->page && std::abs(line.x - at->x) < kValueColumnSlack && drop > kValueMinDrop &&
                drop < kValueMaxDrop)
                return line.text;
        }
    }
    return fail("в выписке нет: {}", label);
}

std::optional<std::string> country_currency(std::string_view code) {
    for (auto [country, currency] : kCountryCurrencies) {
        if (code == country) return std::string(currency);
    }
    return std::nullopt;
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto period = Regex::constant(R"(с (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    auto period_line = std::ranges::find_if(lines, [](const auto& l) { return l.text.starts_with("Операции за период"); });
    if (period_line == lines.end()) return fail("в выписке нет: {}", "период");
    auto [from, to] = TRY(common::period(period, period_line->text));

    statement::Statement s;
    s.bank = "rshb";
    s.currency = "RUB";
    s.period_from = from;
    s.period_to = to;
    s.contract = TRY(below(lines, "Выписка по счёту:"));
    s.created = TRY(statement::day(TRY(below(lines, "Дата выписки:"))));
    s.opening = TRY(statement::money(TRY(below(lines, "Сумма входящего остатка:"))));
    s.closing = TRY(statement::money(TRY(below(lines, "Сумма исходящего остатка:"))));

    std::vector<statement::Operation> fees;
    for (const auto& row : read_rows(lines)) {
        auto parsed = TRY(operation_of(row));
        s.operations.push_back(std::move(parsed.main));
        if (parsed.fee) fees.push_back(std::move(*parsed.fee));
    }
    s.operations.insert(s.operations.end(), fees.begin(), fees.end());
    return s;
}

}  // namespace vornelok::parsers::rshb
