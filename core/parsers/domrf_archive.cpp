/*
 * Rebuilds a ledger from three readings of the same document, which must share one coordinate
 * system. rows_of() first gathers lines into row groups; their joined text feeds the header
 * patterns, while the groups themselves, with their x positions, feed the table. Each table row
 * keeps its page and y, so that operation_of() can look for digits at that spot in the two column
 * readings and set the sign of the amount. Inside the table, text left of the payment column that
 * forms no row is an error.
 */
#include "core/parsers/domrf_archive.hpp"

#include <algorithm>
#include <cmath>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include <fmt/ranges.h>

namespace vornelok::parsers::domrf_archive {

namespace {

constexpr std::size_t kSignatureLines = 12;
constexpr double kNewRowMargin = 20.0;   // a group starting left of this opens a table row
constexpr double kTextColumn = 395.0;    // the payment text column starts here

std::string iso(std::chrono::year_month_day day) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

// The shortest decimal form of a position: 512.3, or 512 for a whole number.
std::string position(double y) { return fmt::format("{}", y); }

struct Header {
    std::string contract;
    std::string from, to;
    std::string currency;
    std::string debit, credit;
};

std::optional<std::vector<std::string>> first_match(const Regex& pattern, const std::vector<std::string>& texts,
                                                    int groups) {
    for (const auto& text : texts) {
        auto m = pattern.captures(text);
        if (!m) continue;
        std::vector<std::string> found;
        // Groups are read without a check, so each of the requested ones must be mandatory in its
        // pattern.
        for (int g = 1; g <= groups; ++g) found.emplace_back(m->group(g)->text);
        return found;
    }
    return std::nullopt;
}

Result<Header> read_header(const std::vector<std::string>& texts) {
    static const auto contract = Regex::constant(R"(^Лицевой счёт (\d{20})\b)");
    static const auto period = Regex::constant(R"(^Период с (\d\d/\d\d/\d{4}) по (\d\d/\d\d/\d{4}))");
    static const auto currency = Regex::constant(R"(^Валюта : (\w+))");
    // The first total is the debit turnover and the second the credit; the order matters for the
    // positional Header below.
    static const auto totals = Regex::constant(R"(^Итого по оборотам: (\d+\.\d\d) (\d+\.\d\d)$)");
    auto account = TRY(common::need(first_match(contract, texts, 1), "номер лицевого счёта"));
    auto dates = TRY(common::need(first_match(period, texts, 2), "период"));
    auto code = TRY(common::need(first_match(currency, texts, 1), "валюта"));
    auto sums = TRY(common::need(first_match(totals, texts, 2), "итоги по оборотам"));
    // RUR is the rouble's former currency code; other codes pass unchanged.
    return Header{account[0], dates[0], dates[1], code[0] == "RUR" ? "RUB" : code[0], sums[0], sums[1]};
}

Result<Decimal> balance_line(const std::vector<std::string>& texts, std::string_view label) {
    auto line = std::ranges::find_if(texts, [&](const auto& t) { return t.starts_with(label); });
    if (line == texts.end()) return fail("в выписке нет: {}", label);
    return balance(*line);
}

// Opens a row from a group at the left margin.
Result<Row> open_row(const Group& group, const std::vector<pdf::Line>& left, const std::vector<pdf::Line>& right) {
    // For "15 01 05/03/2024", a 9-digit and a 20-digit number and "1500.00 Перевод", doc is 15,
    // the date is 5 March and the optional tail is split into the amount and the first payment
    // text line.
    static const auto pattern =
        Regex::constant(R"(^(\S+) \d\d (\d\d/\d\d/\d{4}) \d{9} \d{20}(?: (.+))?$)");
    auto text = join(left);  // the match points into it
    auto m = pattern.captures(text);
    if (!m) return fail("строка таблицы не разобрана (стр. {}, y {})", group.page + 1, position(group.y));
    Row row;
    row.doc = m->group(1)->text;
    row.page = group.page;
    row.y = group.y;
    row.date = TRY(date(m->group(2)->text));
    // Without the tail the row is kept with no amount, and operation_of() fails on it later.
    if (auto rest = m->group(3)) {
        auto parsed = amount_and_desc(rest->text);
        if (!parsed) return fail("нет суммы в строке от {}", iso(row.date));
        row.amount = parsed->first;
        if (parsed->second) row.lines.push_back(*parsed->second);
    }
    for (const auto& line : right) row.lines.push_back(line.text);
    return row;
}

Status continue_row(std::vector<Row>& rows, const Group& group, const std::vector<pdf::Line>& left,
                    const std::vector<pdf::Line>& right) {
    // A continuation may hold payment text alone; anything left of that column is reported, since
    // it would otherwise be lost unnoticed.
    if (!left.empty()) return fail("лишний текст в таблице (стр. {}, y {})", group.page + 1, position(group.y));
    if (rows.empty()) return fail("текст до первой строки таблицы (стр. {})", group.page + 1);
    for (const auto& line : right) rows.back().lines.push_back(line.text);
    return {};
}

Result<std::vector<Row>> read_rows(const std::vector<Group>& groups) {
    std::vector<Row> rows;
    bool in_table = false;
    for (const auto& group : groups) {
        auto text = join(group.lines);
        // This skips the heading wherever it appears, so a repeat inside the table neither opens a
        // row nor extends one.
        if (text.starts_with("Документ ")) {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        if (text.starts_with("Итого по оборотам")) break;
        std::vector<pdf::Line> left, right;
        // x 394.9 goes left and x 395 goes right. group.x below is the x of the group's first
        // line, so the leftmost line of a row has to come first.
        for (const auto& line : group.lines) (line.x < kTextColumn ? left : right).push_back(line);
        if (group.x < kNewRowMargin) {
            rows.push_back(TRY(open_row(group, left, right)));
        } else {
            TRY(continue_row(rows, group, left, right));
        }
    }
    return rows;
}

Result<statement::Operation> operation_of(const Row& row, const std::vector<pdf::Line>& debit,
                                          const std::vector<pdf::Line>& credit) {
    auto amount = TRY(common::need(row.amount, fmt::format("сумма операции от {}", iso(row.date))));
    bool is_credit = hit(credit, row.page, row.y);
    bool is_debit = hit(debit, row.page, row.y);
    // Exactly one column must show digits. Digits in both or in neither leave the sign undecided,
    // so the statement fails rather than guessing.
    if (is_credit == is_debit)
        return fail("не видно колонки суммы операции от {} (стр. {})", iso(row.date), row.page + 1);
    auto joined = fmt::format("{}", fmt::join(row.lines, " "));
    auto op = statement::Operation::make(row.date, statement::cents(is_credit ? amount : -amount),
                                         std::string(text::trim(joined)));
    op.book_date = row.date;
    op.kind = kind(joined, is_credit);
    op.doc_id = row.doc;
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto n = static_cast<std::ptrdiff_t>(std::min(lines.size(), kSignatureLines));
    auto head = std::ranges::subrange(lines.begin(), lines.begin() + n);
    return std::ranges::any_of(head, [](const auto& l) { return std::string_view(l.text).contains(kBankHeader); }) &&
           std::ranges::any_of(head, [](const auto& l) { return l.text.starts_with(kAccountMark); });
}

std::vector<Group> rows_of(const std::vector<pdf::Line>& lines) {
    std::vector<Group> groups;
    for (const auto& line : lines) {
        // The distance is taken from the group's first line, not its last, so small steps do not
        // add up: at y 100, 98 and 96 the third line opens a new group. Only the latest group is
        // checked, so lines of one row must be adjacent in the input.
        bool joins = !groups.empty() && groups.back().page == line.page &&
                     std::abs(line.y - groups.back().y) < kRowTolerance;
        if (!joins) groups.push_back(Group{{}, line.page, line.y, line.x});
        groups.back().lines.push_back(line);
    }
    return groups;
}

std::string join(const std::vector<pdf::Line>& lines) {
    std::string out;
    for (const auto& line : lines) {
        if (&line != &lines.front()) out += ' ';
        out += line.text;
    }
    return out;
}

Result<std::chrono::year_month_day> date(std::string_view text) {
    std::string dotted(text);
    std::ranges::replace(dotted, '/', '.');
    return statement::day(dotted);
}

Result<Decimal> balance(std::string_view text) {
    static const auto pattern = Regex::constant(R"(:\s*([\d,]+\.\d\d)\s*([АП])\s*$)");
    auto m = pattern.captures(text);
    if (!m) return fail("остаток без суммы и признака А/П");
    auto amount = TRY(statement::money(m->group(1)->text));
    // "Исходящий остаток: 250.00 А" gives -250.00; the same line with П gives 250.00.
    return m->group(2)->text == "А" ? -amount : amount;
}

std::optional<std::pair<Decimal, std::optional<std::string>>> amount_and_desc(std::string_view text) {
    // After two decimals the text must end or continue with a space: "1500.00 Перевод" and
    // "1500.00" match, "1500.005" does not.
    static const auto pattern = Regex::constant(R"(^(\d+\.\d\d)(?: (.+))?$)");
    auto m = pattern.captures(text);
    if (!m) return std::nullopt;
    auto amount = statement::money(m->group(1)->text);
    if (!amount) return std::nullopt;
    auto rest = m->group(2);
    return std::pair{*amount, rest ? std::optional<std::string>(rest->text) : std::nullopt};
}

bool hit(const std::vector<pdf::Line>& lines, std::size_t page, double y) {
    return std::ranges::any_of(lines, [&](const pdf::Line& l) {
        // The digit test ignores words that reach into the band. Bytes of Cyrillic letters in
        // UTF-8 lie outside the ASCII digits, so comparing single chars is enough.
        return l.page == page && std::abs(l.y - y) < kRowTolerance &&
               std::ranges::any_of(l.text, [](char c) { return c >= '0' && c <= '9'; });
    });
}

std::optional<std::string> kind(std::string_view text, bool credit) {
    static const auto transfer =
        Regex::constant(R"(^(Перевод|Осуществление операции перевода|Перечисление при закрытии вклада))");
    // Loan payments win over the prefix tests, whichever side they are on. Otherwise "Уплата
    // процентов" on the debit side falls through to nullopt, and СБП is looked at only for
    // incoming transfers.
    if (std::string_view(text).contains("погашения") && std::string_view(text).contains("КД")) return "loan_payment";
    if (credit && text.starts_with("Уплата процентов")) return "interest";
    if (transfer.matches(text)) {
        if (!credit) return "transfer_out";
        return std::string_view(text).contains("СБП") ? "sbp_in" : "transfer_in";
    }
    return std::nullopt;
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines, const std::vector<pdf::Line>& debit,
                                   const std::vector<pdf::Line>& credit) {
    auto groups = rows_of(lines);
    std::vector<std::string> texts;
    // The header patterns span a label and its values, which may come as separate cells of one
    // row; joining puts them into one text.
    for (const auto& group : groups) texts.push_back(join(group.lines));

    auto header = TRY(read_header(texts));
    statement::Statement s;
    s.bank = "dom-rf";
    s.contract = header.contract;
    s.currency = header.currency;
    s.period_from = TRY(date(header.from));
    s.period_to = TRY(date(header.to));
    s.opening = TRY(balance_line(texts, "Входящий остаток"));
    s.closing = TRY(balance_line(texts, "Исходящий остаток"));
    s.debit = TRY(statement::money(header.debit));
    s.credit = TRY(statement::money(header.credit));
    for (const auto& row : TRY(read_rows(groups))) s.operations.push_back(TRY(operation_of(row, debit, credit)));
    return s;
}

}  // namespace vornelok::parsers::domrf_archive
