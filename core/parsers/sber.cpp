/*
 * Reads a debit card statement from positioned text lines, in three steps that parse runs in
 * order. header looks up labels and takes the values beside them, rows groups the lines into
 * visual rows and collects the table entries, and operation turns each entry into a statement
 * operation. In the table an entry starts with a row holding date and time, goes on with a row
 * holding the processing date, and may end with rows of description text alone, so the order of
 * the input lines matters. A missing required value ends the parse with an error.
 */
#include "core/parsers/sber.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::sber {

namespace {

constexpr std::size_t kHeadLines = 12;       // detection looks only at the head of the document
constexpr double kRowTolerance = 1.5;        // lines closer than this in y share a visual row
constexpr double kLabelGap = 20.0;           // a header value starts this far right of its label
constexpr double kAmountFrom = 480.0;        // header amounts stand right of this x
constexpr double kColumnSlack = 4.0;         // table cells lie within this of their column's x
constexpr double kDateColumn = 45.0;
constexpr double kTimeColumn = 102.0;
constexpr double kTextColumn = 152.0;
constexpr double kTableAmountMin = 360.0, kTableAmountMax = 480.0;
constexpr std::size_t kAccountDigits = 20;

constexpr std::string_view kTitle = "Выписка по счёту дебетовой карты";
constexpr std::string_view kBank = "СберБанк";

const Regex& period_pattern() {
    static const auto p = Regex::constant(R"((\d\d\.\d\d\.\d{4})\s*[—–-]\s*(\d\d\.\d\d\.\d{4}))");
    return p;
}
// Tells an operation row from a processing row, which has other text in the same column. Only the
// shape is checked, so 99:99 matches too.
const Regex& time_pattern() {
    static const auto p = Regex::constant(R"(^\d\d:\d\d$)");
    return p;
}
const Regex& card_pattern() {
    static const auto p = Regex::constant(R"(\*{4}(\d{4}))");
    return p;
}
const Regex& card_note_pattern() {
    // The leading \.? takes the full stop before the note as well: "MAGNIT. Операция по карте
    // ****1234" leaves "MAGNIT".
    static const auto p = Regex::constant(R"(\.?\s*Операция по карте\s*\*{4}\d{4}\.?$)");
    return p;
}

bool same_row(const pdf::Line& a, const pdf::Line& b) {
    return a.page == b.page && std::abs(a.y - b.y) < kRowTolerance;
}

// Rule 1: the first neighbour well to the right of the first line that is exactly the label.
std::optional<std::string> value_of(const std::vector<pdf::Line>& lines, std::string_view label) {
    auto at = std::ranges::find(lines, label, &pdf::Line::text);
    if (at == lines.end()) return std::nullopt;
    for (const auto& line : lines) {
        if (same_row(line, *at) && line.x > at->x + kLabelGap) return line.text;
    }
    return std::nullopt;
}

// Rule 2: the amount printed at the right edge of the row of `line`.
Result<Decimal> amount_beside(const std::vector<pdf::Line>& lines, const pdf::Line& line) {
    for (const auto& cell : lines) {
        if (same_row(cell, line) && cell.x > kAmountFrom) return statement::money(cell.text);
    }
    return fail("в выписке нет: {}", line.text);
}

// Rule 3: a total of the first page, found by its label.
Result<Decimal> first_page_total(const std::vector<pdf::Line>& lines, std::string_view label) {
    auto at = std::ranges::find_if(lines, [&](const pdf::Line& l) { return l.page == 0 && l.text == label; });
    if (at == lines.end()) return fail("в выписке нет: {}", label);
    for (const auto& cell : lines) {
        if (same_row(cell, *at) && cell.x > kAmountFrom) return statement::money(cell.text);
    }
    return fail("в выписке нет: {}", label);
}

Result<statement::Statement> header(const std::vector<pdf::Line>& lines) {
    statement::Statement s;
    s.bank = "sber";

    auto number = TRY(common::need(value_of(lines, "Номер счёта"), "номер счёта"));
    std::string digits;
    // Grouping spaces are dropped, so "40817 810 0 0000 0000003" gives the 20 digits that the next
    // check demands.
    std::ranges::copy_if(number, std::back_inserter(digits), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.size() != kAccountDigits) return fail("номер счёта — не 20 цифр");
    s.contract = std::move(digits);

    constexpr std::string_view kPeriod = "За период ";
    auto period_line = std::ranges::find_if(lines, [&](const pdf::Line& l) { return l.text.starts_with(kPeriod); });
    if (period_line == lines.end()) return fail("в выписке нет: {}", "период выписки");
    auto period = period_pattern().captures(std::string_view(period_line->text).substr(kPeriod.size()));
    if (!period) return fail("период выписки не распознан");

    std::vector<const pdf::Line*> balances;
    for (const auto& line : lines) {
        // Document order gives the meaning: the first balance becomes the opening one, the second
        // the closing one. Any count other than two is therefore refused.
        if (line.page == 0 && line.text.starts_with("Остаток на ")) balances.push_back(&line);
    }
    if (balances.size() != 2) return fail("в шапке не два остатка");

    s.currency = TRY(currency(TRY(common::need(value_of(lines, "Валюта"), "валюта"))));
    s.period_from = TRY(statement::day(period->group(1)->text));
    s.period_to = TRY(statement::day(period->group(2)->text));
    // The creation date may be absent, but one that is printed and does not read fails the parse.
    if (auto created = value_of(lines, "Дата формирования документа")) s.created = TRY(statement::day(*created));
    s.opening = TRY(amount_beside(lines, *balances[0]));
    s.closing = TRY(amount_beside(lines, *balances[1]));
    s.credit = TRY(first_page_total(lines, "Пополнение"));
    s.debit = TRY(first_page_total(lines, "Списание"));
    s.bank_id = "Счёт карты";
    return s;
}

// The cells of one visual row; in each column the first line of the group counts.
struct Cells {
    const pdf::Line* date = nullptr;
    const pdf::Line* time = nullptr;
    const pdf::Line* text = nullptr;
    const pdf::Line* amount = nullptr;
};

bool near(double x, double column) { return std::abs(x - column) < kColumnSlack; }

// Sorts lines into columns by x, for example 41 to 49 for the date, ends excluded. A line outside
// the four columns is ignored here but still counts in the group's size, which rows checks.
Cells cells_of(const std::vector<const pdf::Line*>& group) {
    Cells c;
    for (const auto* line : group) {
        if (near(line->x, kDateColumn)) {
            if (!c.date) c.date = line;
        } else if (near(line->x, kTimeColumn)) {
            if (!c.time) c.time = line;
        } else if (near(line->x, kTextColumn)) {
            if (!c.text) c.text = line;
        } else if (line->x > kTableAmountMin && line->x < kTableAmountMax) {
            if (!c.amount) c.amount = line;
        }
    }
    if (c.date && !common::is_date(c.date->text)) c.date = nullptr;
    return c;
}

std::vector<std::vector<const pdf::Line*>> visual_rows(const std::vector<pdf::Line>& lines) {
    std::vector<std::vector<const pdf::Line*>> groups;
    for (const auto& line : lines) {
        // Compared with the first line of the group, so small shifts do not add up: for y of 100,
        // 99 and 98 the third starts a new group, being 2 from the first. Only the latest group is
        // tried, so lines of a row must follow one another in the input.
        if (!groups.empty() && same_row(*groups.back().front(), line)) {
            groups.back().push_back(&line);
        } else {
            groups.push_back({&line});
        }
    }
    return groups;
}

// An amount without a plus is money spent: "+250.00" gives 250.00 and "250.00" gives -250.00.
Result<Decimal> table_amount(std::string_view text) {
    bool credit = text.starts_with('+');
    // For text of nothing but pluses the search returns npos, which substr would answer with an
    // exception; min turns that into an empty view.
    auto digits = text.substr(std::min(text.find_first_not_of('+'), text.size()));
    auto value = TRY(statement::money(digits));
    return statement::cents(credit ? value : -value);
}

Result<std::vector<Row>> rows(const std::vector<pdf::Line>& lines) {
    std::vector<Row> rows;
    for (const auto& group : visual_rows(lines)) {
        auto c = cells_of(group);
        if (c.date && c.time && time_pattern().matches(c.time->text)) {
            Row row;
            row.date = c.date->text;
            row.time = c.time->text;
            row.category = c.text ? c.text->text : "";
            if (!c.amount) return fail("в выписке нет: {}", fmt::format("сумма операции {} {}", row.date, row.time));
            row.amount = TRY(table_amount(c.amount->text));
            rows.push_back(std::move(row));
        } else if (c.date) {
            if (rows.empty()) return fail("дата обработки без операции");
            // The processing row completes the operation before it, and its time column holds the
            // document id instead of a time.
            auto& row = rows.back();
            row.processed = c.date->text;
            row.doc_id = c.time ? std::optional(c.time->text) : std::nullopt;
            if (c.text) row.description.push_back(c.text->text);
        } else if (!rows.empty() && rows.back().processed && group.size() == 1 && c.text) {
            // Waits for the processing row, and takes only a line standing alone, so rows with
            // more cells add nothing to the description.
            rows.back().description.push_back(c.text->text);
        }
    }
    return rows;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ' ';
        out += parts[i];
    }
    return out;
}

std::string without_card_note(const std::string& joined) {
    auto m = card_note_pattern().find(joined);
    if (!m) return std::string(text::trim(joined));
    std::string rest = joined.substr(0, m->begin) + joined.substr(m->end);
    return std::string(text::trim(rest));
}

Result<statement::Operation> operation(const Row& row) {
    auto joined = join(row.description);
    std::optional<std::string> card;
    // Taken from the full text, because the next step cuts out the note that may hold the number.
    if (auto m = card_pattern().captures(joined)) card = std::string(m->group(1)->text);
    auto rest = without_card_note(joined);
    std::string description = row.category;
    if (!rest.empty()) {
        // Stops are stripped so that joining with ". " does not double them: "Прочее." and
        // "MAGNIT" give "Прочее. MAGNIT".
        std::string_view category = row.category;
        while (category.ends_with('.')) category.remove_suffix(1);
        description = fmt::format("{}. {}", category, rest);
    }
    auto date = TRY(statement::day(row.date));
    auto op = statement::Operation::make(date, row.amount, description);
    op.time = row.time;
    // An operation whose processing row never came is refused here, with its date in the error.
    auto processed = TRY(common::need(row.processed, fmt::format("дата обработки {}", row.date)));
    op.book_date = TRY(statement::day(processed));
    op.doc_id = row.doc_id;
    op.card = card;
    // Gets the joined text with the card note still in it; a zero amount counts as outgoing.
    op.kind = kind(row.category, joined, row.amount > Decimal{});
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto head = std::span(lines).first(std::min(lines.size(), kHeadLines));
    bool title = std::ranges::any_of(head, [](const pdf::Line& l) { return l.text == kTitle; });
    bool bank = std::ranges::any_of(head, [](const pdf::Line& l) { return l.text.find(kBank) != std::string::npos; });
    return title && bank;
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    auto s = TRY(header(lines));
    auto table = TRY(rows(lines));
    for (const auto& row : table) s.operations.push_back(TRY(operation(row)));
    s.count = s.operations.size();
    return s;
}

// The name must match exactly; an unlisted currency fails the whole parse instead of being
// guessed.
Result<std::string> currency(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCodes{{
        {"Российский рубль", "RUB"},
        {"Доллар США", "USD"},
        {"Евро", "EUR"},
        {"Китайский юань", "CNY"},
    }};
    for (auto [known, code] : kCodes) {
        if (name == known) return std::string(code);
    }
    return fail("валюта выписки не поддержана: {}", name);
}

// Category and direction decide; the description matters only for incoming "Прочие расходы", which
// is a card_purchase with "_QR" in the text and has no kind without it. An outgoing "Перевод на
// карту" and unlisted categories have no kind either.
std::optional<std::string> kind(std::string_view category, std::string_view description, bool incoming) {
    if (category == "Перевод СБП") return incoming ? "sbp_in" : "transfer_out";
    if (category == "Перевод на карту") return incoming ? std::optional<std::string>("transfer_in") : std::nullopt;
    if (category == "Перевод с карты") return "transfer_out";
    if (category == "Прочие расходы") {
        if (!incoming || description.find("_QR") != std::string_view::npos) return "card_purchase";
    }
    return std::nullopt;
}

}  // namespace vornelok::parsers::sber
