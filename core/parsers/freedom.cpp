/*
 * Recognises a statement of Freedom Bank Kazakhstan and turns its positioned text lines into a
 * statement. parse takes the period from the first lines and the other header values from labels,
 * then read_table walks all lines once, collecting rows and writing the footer totals straight
 * into the statement. operation_of afterwards turns each row into an operation, with its kind and
 * any card details taken from the joined description. Line order matters: a date cell opens a row,
 * and later cells go to the row opened last. The first value that cannot be read ends the parse
 * with an error.
 */
#include "core/parsers/freedom.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include "core/date.hpp"
#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include <fmt/ranges.h>

namespace vornelok::parsers::freedom {

namespace {

constexpr std::size_t kBankLines = 5;
constexpr std::size_t kTitleLines = 10;
constexpr std::size_t kPeriodLines = 10;
constexpr std::size_t kLabelLines = 40;     // header labels are indexed this far
constexpr std::size_t kValueReach = 2;      // a label's value is one of the next two lines
constexpr double kRowTolerance = 3.0;       // lines closer than this in y share a row
constexpr double kDateColumnEnd = 60.0;
// The lower bounds of the columns in a row's band: x 150 is a document number, 250 an amount, and
// 290 or more is description text.
constexpr double kNumberColumn = 100.0, kAmountColumn = 200.0, kTextColumn = 290.0;
// Counted in UTF-8 bytes, where a Cyrillic letter takes two. "Прием вклада" has exactly 23, but
// "Конвертация" has 22, which is why kind tests that word on its own before applying this limit.
constexpr std::size_t kPrefixBytes = 23;    // prefix kinds are told only in texts this long
constexpr std::size_t kOwnTransferBytes = 21;
constexpr std::size_t kCreatedDateLength = 10;  // "yyyy-mm-dd" before the time of creation

// These must equal the whole line, while the list below matches by beginning.
constexpr std::array<std::string_view, 6> kColumnHeaders{"ДАТА",     "НОМЕР",     "СУММА",
                                                          "ОПЕРАЦИИ", "ДОКУМЕНТА", "НАЗНАЧЕНИЕ ПЛАТЕЖА"};
constexpr std::array<std::string_view, 5> kSkippedPrefixes{"Операции:", "Дебет:", "Кредит:", "Управляющий директор",
                                                            "АО «Фридом Банк Казахстан»"};

struct Prefix {
    std::string_view text;
    std::string_view kind;
};
constexpr std::array<Prefix, 5> kPrefixKinds{{
    {"Прием вклада", "sweep_to_deposit"},
    {"Выплата вклада", "sweep_from_deposit"},
    {"Конвертация", "conversion"},
    {"Зачисление проданой", "conversion"},
    {"Зачисление купленной", "conversion"},
}};

// Counts characters, not bytes, so a cut never splits a Cyrillic letter. The result points into
// text, which must outlive it; a shorter text comes back whole.
std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < n && end < text.size(); ++taken) end += text::decode(text, end).size;
    return text.substr(0, end);
}

bool any_starts(const std::vector<pdf::Line>& lines, std::size_t n, auto&& test) {
    // Without the minimum, a statement shorter than n would send the iterator past the end. No
    // lines at all gives false.
    auto end = lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size()));
    return std::any_of(lines.begin(), end, test);
}

// Header labels by text; a later line with the same text wins.
using LabelIndex = std::map<std::string, std::size_t, std::less<>>;

LabelIndex index_labels(const std::vector<pdf::Line>& lines) {
    LabelIndex index;
    for (std::size_t i = 0; i < std::min(lines.size(), kLabelLines); ++i) index[lines[i].text] = i;
    return index;
}

// Labels must match a whole line exactly. The value is the first of the next two lines less than 3
// points away in y: with the label at y 700, a following line at 690 is passed over and one at
// 701.5 is taken. A label without such a neighbour gives the same error as a missing label.
Result<std::string> value_of(const std::vector<pdf::Line>& lines, const LabelIndex& index, std::string_view label) {
    auto at = index.find(label);
    if (at != index.end()) {
        const auto& anchor = lines[at->second];
        for (std::size_t i = at->second + 1; i < lines.size() && i <= at->second + kValueReach; ++i) {
            if (std::abs(lines[i].y - anchor.y) < kRowTolerance) return lines[i].text;
        }
    }
    return fail("в выписке нет: {}", label);
}

Result<std::uint64_t> unsigned_integer(std::string_view text) {
    // std::from_chars does not accept a leading plus. A lone "+" becomes empty and is refused by
    // the next check.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return fail("пустое число");
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return fail("число слишком велико");
    // Parsing stops at the first character that is no digit, so "12x" leaves end short of the text
    // and is refused rather than read as 12.
    if (error != std::errc{} || end != text.data() + text.size()) return fail("в числе не только цифры");
    return value;
}

// Footer lines may repeat; the later value wins.
Status read_footer(statement::Statement& s, const pdf::Line& line, std::string_view name, std::string_view value) {
    // The footer pattern in read_table admits three names, so the last branch can only be
    // "Кредит".
    if (name == "Операции") {
        auto count = unsigned_integer(text::trim(value));
        if (!count) return fail("{}: {}", text::quote(line.text), count.error());
        s.count = *count;
    } else if (name == "Дебет") {
        s.debit = TRY(statement::money(value));
    } else {
        s.credit = TRY(statement::money(value));
    }
    return {};
}

bool skipped(std::string_view text) {
    return std::ranges::find(kColumnHeaders, text) != kColumnHeaders.end() ||
           std::ranges::any_of(kSkippedPrefixes, [&](auto prefix) { return text.starts_with(prefix); });
}

Status place(Row& row, const pdf::Line& line) {
    // Height alone is not enough, as the same y occurs again on the next page.
    bool in_band = line.page == row.page && std::abs(line.y - row.y) < kRowTolerance;
    if (!in_band) {
        // Wrapped description text is taken at any height and on later pages until another date
        // opens a row. Anything further left outside the band is dropped.
        if (line.x >= kTextColumn) row.lines.push_back(line.text);
    } else if (line.x > kNumberColumn && line.x < kAmountColumn) {
        row.doc = line.text;
    } else if (line.x > kAmountColumn && line.x < kTextColumn) {
        // An amount cell that does not read as money fails the whole statement instead of leaving
        // the row without an amount.
        row.amount = TRY(statement::money(line.text));
    } else if (line.x >= kTextColumn) {
        row.lines.push_back(line.text);
    }
    return {};
}

// One pass: table rows until the first footer line, then footer lines only.
Result<std::vector<Row>> read_table(statement::Statement& s, const std::vector<pdf::Line>& lines) {
    static const auto footer = Regex::constant(R"(^(Операции|Дебет|Кредит):\s*([\d ]+(?:\.\d\d)?)$)");
    std::vector<Row> rows;
    bool in_footer = false;
    for (const auto& line : lines) {
        // This must run before skipped, which also matches "Операции:", "Дебет:" and "Кредит:" and
        // would swallow the totals.
        if (auto m = footer.captures(line.text)) {
            in_footer = true;
            TRY(read_footer(s, line, m->group(1)->text, m->group(2)->text));
            continue;
        }
        if (in_footer || skipped(line.text)) continue;
        // Both conditions are needed: a date inside the description lies further right and must
        // not open a row.
        if (line.x < kDateColumnEnd && common::is_date(line.text)) {
            // The page and y of the date cell become the band that place compares later cells
            // with.
            rows.push_back(Row{line.text, {}, {}, line.page, line.y, {}});
            continue;
        }
        // Text before the first date belongs to no row and is ignored.
        if (!rows.empty()) TRY(place(rows.back(), line));
    }
    return rows;
}

// A card payment names its transaction date, card, amount and currency in the text.
Status lift_card(statement::Operation& op, std::string_view text) {
    static const auto pattern = Regex::constant(
        R"(Дата транзакции:\s*(\d\d\.\d\d\.\d{4}).*?Номер\s*карты:\s*(\S+).*?Сумма транзакции:\s*([\d.]+)\s*([A-Z]{3}))");
    auto m = pattern.captures(text);
    // Most kinds of operation have no card block, so a missing match is success and leaves the
    // operation unchanged.
    if (!m) return {};
    // Replaces the date from the table with that of the transaction; book_date keeps the table
    // date. The amount charged to the account also stays, and the sum in the card's currency goes
    // to op_amount.
    op.date = TRY(statement::day(m->group(1)->text));
    op.card = common::tail(m->group(2)->text, 4);
    op.op_amount = TRY(statement::money(m->group(3)->text));
    op.op_currency = std::string(m->group(4)->text);
    return {};
}

Result<statement::Operation> operation_of(const Row& row) {
    // Joining with spaces lets the card pattern and the kind rules match phrases that wrap over
    // several lines.
    auto joined = fmt::format("{}", fmt::join(row.lines, " "));
    auto date = TRY(statement::day(row.date));
    auto amount = TRY(common::need(row.amount, fmt::format("сумма операции {}", row.date)));
    auto op = statement::Operation::make(date, amount, joined);
    op.book_date = date;
    op.doc_id = row.doc;
    op.kind = kind(joined);
    TRY(lift_card(op, joined));
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    // Both marks are required: the bank name anywhere within the first five lines, and the title
    // at the start of one of the first ten.
    return any_starts(lines, kBankLines, [](const auto& l) { return std::string_view(l.text).contains("Фридом Банк Казахстан"); }) &&
           any_starts(lines, kTitleLines, [](const auto& l) { return l.text.starts_with("Выписка по текущему счету"); });
}

std::string kind(std::string_view text) {
    if (text == "Конвертация") return "conversion";
    if (text.size() >= kPrefixBytes) {
        for (auto [prefix, code] : kPrefixKinds) {
            if (text.starts_with(prefix)) return std::string(code);
        }
    }
    if (text.size() >= kOwnTransferBytes && text.starts_with("Transfer of own funds")) return "own_transfer";
    if (text.size() >= kPrefixBytes && text.starts_with("Перевод собственных средств")) return "transfer_from_other_bank";
    // Tested before the purchase, so a text containing both words is a refund. Both tests respect
    // letter case.
    if (std::string_view(text).contains("Возврат")) return "refund";
    if (std::string_view(text).contains("Покупка")) return "card_purchase";
    return "other";
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto period = Regex::constant(R"((\d\d\.\d\d\.\d{4}) по (\d\d\.\d\d\.\d{4}))");
    std::vector<std::string> head;
    // The lines are joined before matching, so a period split into "01.02.2024 по" and
    // "29.02.2024" is still found.
    for (std::size_t i = 0; i < std::min(lines.size(), kPeriodLines); ++i) head.push_back(lines[i].text);
    auto [from, to] = TRY(common::period(period, fmt::format("{}", fmt::join(head, " "))));

    auto labels = index_labels(lines);
    auto created_text = TRY(value_of(lines, labels, "Создано в"));
    auto created = date::parse_ymd(first_chars(created_text, kCreatedDateLength));
    if (!created) return fail("не дата {}: {}", text::quote(created_text), created.error());

    statement::Statement s;
    s.bank = "freedom";
    s.period_from = from;
    s.period_to = to;
    s.created = *created;
    s.contract = TRY(value_of(lines, labels, "Счет"));
    s.currency = TRY(value_of(lines, labels, "Валюта"));
    // read_table also sets the count, debit and credit of s, which stay unset if the footer has no
    // such line.
    for (const auto& row : TRY(read_table(s, lines))) s.operations.push_back(TRY(operation_of(row)));
    return s;
}

}  // namespace vornelok::parsers::freedom
