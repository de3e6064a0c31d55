/*
 * Turns the positioned text lines of a ledger PDF into a statement. parse takes the period and
 * contract from the joined heading, then reads the balance and totals rows, whose positions go to
 * blocks_of so that they stay out of the operations table. The remaining table lines are cut into
 * blocks by page and vertical gap; read_records makes a Record of a dated block and adds an
 * undated one to the record before it. Meaning comes from x positions, and y falls down the page,
 * so the lines must arrive page by page, top to bottom.
 */
#include "core/parsers/cifra.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include <fmt/ranges.h>

namespace vornelok::parsers::cifra {

namespace {

constexpr std::size_t kSignatureLines = 3;
constexpr std::size_t kHeaderLines = 8;
constexpr double kRowTolerance = 3.0;       // lines closer than this in y share a row
constexpr double kColumnSlack = 8.0;        // a line is near a column when strictly this close
constexpr double kDateColumn = 19.6;
constexpr double kNumberHeadColumn = 64.6;  // a long document number starts above the date
constexpr double kNumberHeadRise = 1.0;
// Half-open ranges that meet without a gap: x = 329.9 is a debit cell, x = 330.0 a credit cell.
constexpr double kRequisitesFrom = 56.6, kDebitFrom = 250.0, kCreditFrom = 330.0, kCreditTo = 395.0;
constexpr double kTextColumn = 398.4;
constexpr double kCreatedFrom = 400.0;      // the formation date stands right of this on the last page
constexpr double kBlockGap = 11.5;          // a larger drop between kept lines starts a new block
constexpr std::size_t kRequisiteWords = 4;
constexpr std::size_t kBankCodeLength = 9, kAccountLength = 20;

bool near(double x, double column) { return std::abs(x - column) < kColumnSlack; }
bool requisite(double x) { return x >= kRequisitesFrom && x < kDebitFrom; }
bool debit_cell(double x) { return x >= kDebitFrom && x < kCreditFrom; }
bool credit_cell(double x) { return x >= kCreditFrom && x < kCreditTo; }

// The distance is measured from the given y, not from neighbour to neighbour: for y = 100 a line
// at 102.9 belongs to the row and one at 97 does not.
bool same_row(const pdf::Line& a, std::size_t page, double y) {
    return a.page == page && std::abs(a.y - y) < kRowTolerance;
}

// The text split at white space.
std::vector<std::string> words_of(std::string_view text) {
    // Starts with one empty word so that back() is valid; another is opened only after a non-empty
    // word, so repeated spaces add nothing, and an unfilled last word is dropped at the end.
    std::vector<std::string> words(1);
    for (std::size_t at = 0; at < text.size();) {
        auto c = text::decode(text, at);
        if (!text::is_space(c.value)) {
            words.back().append(text.substr(at, c.size));
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
        at += c.size;
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

using Band = std::pair<std::size_t, double>;

struct Balances {
    std::optional<Decimal> opening, closing, debit, credit;
    std::vector<Band> excluded;
};

// The cells of a row arrive as separate lines, so a marker word only selects the row and the
// patterns run on its joined text, such as "Входящий остаток 1,000.00 RUR Кт". A later row of the
// same sort overwrites an earlier one.
Result<Balances> read_balances(const std::vector<pdf::Line>& lines) {
    static const auto marker = Regex::constant(R"(^(Входящий|Исходящий|ИТОГО)\b)");
    static const auto balance =
        Regex::constant(R"(^(Входящий|Исходящий) остаток ([\d,]+\.\d\d) RUR (Кт|Дт))");
    static const auto totals = Regex::constant(R"(^ИТОГО ([\d,]+\.\d\d) ([\d,]+\.\d\d))");
    Balances out;
    for (const auto& line : lines) {
        if (!marker.matches(line.text)) continue;
        auto row = row_text(lines, line);
        if (auto m = balance.captures(row)) {
            auto amount = TRY(statement::money(m->group(2)->text));
            if (m->group(3)->text == "Дт") amount = -amount;
            (m->group(1)->text == "Входящий" ? out.opening : out.closing) = statement::cents(amount);
        } else if (auto t = totals.captures(row)) {
            out.debit = TRY(statement::money(t->group(1)->text));
            out.credit = TRY(statement::money(t->group(2)->text));
        } else {
            // A marker word without the full row, such as payment text starting with ИТОГО, is not
            // excluded and can still reach the table.
            continue;
        }
        out.excluded.emplace_back(line.page, line.y);
    }
    return out;
}

// Picks the table's lines by column. Near the date column only a date passes, so read_records can
// take whatever it finds there as the block's date.
bool kept(const pdf::Line& line, const std::vector<Band>& excluded) {
    static const auto digits = Regex::constant(R"(^\d+( \d+)*$)");
    if (std::ranges::any_of(excluded, [&](const Band& b) { return same_row(line, b.first, b.second); })) return false;
    // The column title stands where payment text does, and on a continued page it would end up in
    // the last operation's description.
    if (line.text == "Назначение платежа") return false;
    return near(line.x, kTextColumn) || (requisite(line.x) && digits.matches(line.text)) ||
           (near(line.x, kDateColumn) && common::is_date(line.text)) || debit_cell(line.x) || credit_cell(line.x);
}

using Block = std::vector<const pdf::Line*>;

// The blocks point into lines, which must outlive them. Only kept lines count for the gap: a drop
// of exactly 11.5 continues the block, while a new page always starts another.
std::vector<Block> blocks_of(const std::vector<pdf::Line>& lines, const std::vector<Band>& excluded) {
    std::vector<Block> blocks;
    const pdf::Line* previous = nullptr;
    for (const auto& line : lines) {
        if (!kept(line, excluded)) continue;
        if (!previous || previous->page != line.page || previous->y - line.y > kBlockGap) blocks.emplace_back();
        blocks.back().push_back(&line);
        previous = &line;
    }
    return blocks;
}

std::vector<std::string> text_lines(const Block& block) {
    std::vector<std::string> texts;
    for (const auto* line : block) {
        if (near(line->x, kTextColumn)) texts.push_back(line->text);
    }
    return texts;
}

// The column gives the sign. A credit cell with text wins; an empty one falls through to the debit
// column, whose amount is negated. Without a debit cell the record is refused.
Result<Decimal> amount_of(const std::vector<const pdf::Line*>& band, const pdf::Line& date) {
    auto credit = std::ranges::find_if(band, [](const auto* l) { return credit_cell(l->x); });
    if (credit != band.end() && !(*credit)->text.empty()) return statement::money((*credit)->text);
    auto debit = std::ranges::find_if(band, [](const auto* l) { return debit_cell(l->x); });
    if (debit == band.end()) return fail("нет суммы {}", date.text);
    return -TRY(statement::money((*debit)->text));
}

Result<Record> record_of(const Block& block, const pdf::Line& date) {
    std::string head;
    std::vector<const pdf::Line*> band;
    for (const auto* line : block) {
        // The first part of a long number stands above the date's row: "9876" at y 678 and "54321"
        // at y 670 give "987654321".
        if (near(line->x, kNumberHeadColumn) && line->y - date.y > kNumberHeadRise) head += line->text;
        if (same_row(*line, date.page, date.y)) band.push_back(line);
    }
    std::vector<const pdf::Line*> cells;
    std::ranges::copy_if(band, std::back_inserter(cells), [](const auto* l) { return requisite(l->x); });
    // Digit groups may share a line or stand apart, so the cells are put in x order and split into
    // words before they are counted.
    std::ranges::stable_sort(cells, {}, [](const auto* l) { return l->x; });
    std::vector<std::string> words;
    for (const auto* cell : cells) {
        for (auto& word : words_of(cell->text)) words.push_back(std::move(word));
    }
    if (words.size() != kRequisiteWords) return fail("реквизиты документа {}: {} слов", date.text, words.size());
    // The count check above makes these indexes valid.
    if (text::length(words[2]) != kBankCodeLength || text::length(words[3]) != kAccountLength)
        return fail("реквизиты документа {}: БИК или корр. счёт не той длины", date.text);
    auto amount = TRY(amount_of(band, date));
    return Record{date.text, head + words[0], words[3], amount, text_lines(block)};
}

Result<std::vector<Record>> read_records(const std::vector<Block>& blocks) {
    std::vector<Record> records;
    for (const auto& block : blocks) {
        auto date = std::ranges::find_if(block, [](const auto* l) { return near(l->x, kDateColumn); });
        // An undated block continues a description broken by a gap or a page. Before the first
        // record there is nothing to extend, so column titles and other early lines are dropped.
        if (date == block.end()) {
            if (records.empty()) continue;
            auto more = text_lines(block);
            records.back().lines.insert(records.back().lines.end(), more.begin(), more.end());
            continue;
        }
        records.push_back(TRY(record_of(block, **date)));
    }
    return records;
}

std::string kind_of(std::string_view account) {
    if (account.starts_with("70601")) return "fee";
    if (account.starts_with("30233")) return "sbp_in";
    if (account.starts_with("30232")) return "transfer_out";
    return "other";
}

Result<statement::Operation> operation_of(const Record& record) {
    auto date = TRY(statement::day(record.date));
    auto op = statement::Operation::make(date, record.amount, fmt::format("{}", fmt::join(record.lines, " ")));
    op.book_date = date;
    op.doc_id = record.doc;
    op.kind = kind_of(record.account);
    return op;
}

// The last date right of the table on the last page.
Result<std::optional<std::chrono::year_month_day>> created_of(const std::vector<pdf::Line>& lines) {
    if (lines.empty()) return std::nullopt;
    // The last line in the list decides which page is last; a date on an earlier page is not taken
    // even if this page has none.
    auto page = lines.back().page;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->page == page && it->x > kCreatedFrom && common::is_date(it->text)) return TRY(statement::day(it->text));
    }
    return std::nullopt;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    // The cap keeps the end iterator valid for lists shorter than three lines; an empty list gives
    // false.
    auto n = static_cast<std::ptrdiff_t>(std::min(lines.size(), kSignatureLines));
    return std::any_of(lines.begin(), lines.begin() + n, [](const auto& l) { return std::string_view(l.text).contains("Цифра банк"); });
}

std::string row_text(const std::vector<pdf::Line>& lines, const pdf::Line& line) {
    std::vector<const pdf::Line*> row;
    for (const auto& other : lines) {
        if (same_row(other, line.page, line.y)) row.push_back(&other);
    }
    std::ranges::stable_sort(row, {}, [](const auto* l) { return l->x; });
    std::vector<std::string> texts;
    for (const auto* l : row) texts.push_back(l->text);
    return fmt::format("{}", fmt::join(texts, " "));
}

// A missing period or account number is an error, while absent balances, totals or formation date
// leave their fields empty. read_balances must run before blocks_of, which needs the excluded
// rows.
Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto period = Regex::constant(R"(с (\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    static const auto account = Regex::constant(R"(Лицевой счёт № (\d+))");
    std::vector<std::string> head;
    for (std::size_t i = 0; i < std::min(lines.size(), kHeaderLines); ++i) head.push_back(lines[i].text);
    auto header = fmt::format("{}", fmt::join(head, " "));
    auto [from, to] = TRY(common::period(period, header));
    auto contract = TRY(common::need(common::first(account, {header}), "лицевой счёт"));
    auto balances = TRY(read_balances(lines));

    statement::Statement s;
    s.bank = "cifra";
    s.currency = "RUB";
    s.contract = contract;
    s.period_from = from;
    s.period_to = to;
    s.opening = balances.opening;
    s.closing = balances.closing;
    s.debit = balances.debit;
    s.credit = balances.credit;
    for (const auto& record : TRY(read_records(blocks_of(lines, balances.excluded))))
        s.operations.push_back(TRY(operation_of(record)));
    s.created = TRY(created_of(lines));
    return s;
}

}  // namespace vornelok::parsers::cifra
