/*
 * Turns the text lines of an Ozon certificate into a Statement. Header values and totals are found
 * by the label that begins their line, wherever it stands. The table is cut in one pass into rows,
 * each opened by a date-time cell and filled by the lines after it, and the rows then become
 * operations. This needs a row's date to come before its other cells. The first value that is
 * missing or unreadable ends the parse with its error.
 */
#include "core/parsers/ozon.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/parsers/common.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace vornelok::parsers::ozon {

namespace {

// The text of a capture group; empty when the group took no part in the match.
std::string_view group(const Captures& c, std::size_t n) {
    auto g = c.group(n);
    return g ? g->text : std::string_view();
}

constexpr std::size_t kHeadLines = 12;  // bank name and title stand among the first lines
constexpr double kRowTolerance = 3.0;   // lines closer than this in y belong to one visual row
constexpr double kColumnSlack = 5.0;    // a cell lies within this of its column's left edge
constexpr double kDateColumn = 54.7;
constexpr double kDocumentColumn = 159.7;
constexpr double kPurposeColumn = 224.7;
constexpr double kAmountFrom = 284.7, kAmountTo = 445.0;
constexpr double kPageFoot = 60.0;         // page numbers stand below this
constexpr std::size_t kDateChars = 10;     // "dd.mm.yyyy" at the start of the date-time text
constexpr std::size_t kTimeFrom = 11;      // "hh:mm" after the date and its blank
constexpr std::size_t kTimeChars = 5;

using Lines = std::vector<pdf::Line>;

// `count` characters (code points) of the text from character `from` on.
std::string_view chars(std::string_view t, std::size_t from, std::size_t count) {
    // Counts characters but moves in bytes, by the size decode gives for each. It stops at the end
    // of the text, so a short text gives a shorter or empty result. From "03.03.2024 12:34:56",
    // start 11 and count 5 give "12:34".
    auto skip = [&](std::size_t pos, std::size_t n) {
        for (std::size_t i = 0; i < n && pos < t.size(); ++i) pos += text::decode(t, pos).size;
        return pos;
    };
    auto begin = skip(0, from);
    return t.substr(begin, skip(begin, count) - begin);
}

bool near(const pdf::Line& line, double column) { return std::abs(line.x - column) < kColumnSlack; }

// The rest of the first line that begins with the label, trimmed.
Result<std::string> value(const Lines& lines, std::string_view label) {
    for (const auto& line : lines) {
        // A label with nothing after it gives an empty value, not an error.
        if (line.text.starts_with(label)) return std::string(text::trim(std::string_view(line.text).substr(label.size())));
    }
    return fail("в выписке нет: {}", label);
}

// Compares the whole text, so a purpose that merely begins with one of these words stays in the
// description.
bool is_caption(std::string_view text) {
    for (auto caption : {"Дата операции", "Сумма операции", "Назначение платежа", "Российские рубли", "Валюта", "Документ"}) {
        if (text == caption) return true;
    }
    return false;
}

// A line inside the table after its first row has started.
Status take(Row& row, const pdf::Line& line) {
    static const auto document = Regex::constant(R"(^(\d+)(?: (.+))?$)");
    static const auto amount = Regex::constant(R"(^([+-])\s*([\d\s]+\.\d\d) ₽$)");
    if (near(line, kDocumentColumn)) {
        // A number may wrap: "123" and then "456" give "123456". In "7890 Перевод через СБП от"
        // the number and the purpose share one cell, and the rest goes to the description.
        if (auto m = document.captures(line.text)) {
            row.document += group(*m, 1);
            if (auto rest = m->group(2)) row.description.emplace_back(rest->text);
            return {};
        }
    }
    if (near(line, kPurposeColumn)) {
        row.description.push_back(line.text);
        return {};
    }
    // Numbers and purposes may continue lower down or on the next page, but an amount must be
    // level with the row's date. Other text in the amount range is skipped, while level text that
    // is not an amount is an error.
    bool on_row = line.page == row.page && std::abs(line.y - row.y) < kRowTolerance;
    if (on_row && line.x > kAmountFrom && line.x < kAmountTo) {
        auto m = amount.captures(line.text);
        if (!m) return fail("не сумма операции: {}", text::quote(line.text));
        auto value = TRY(statement::money(group(*m, 2)));
        // The sign is captured apart from the digits: for "- 104.50 ₽" money gets "104.50" and the
        // result is negated.
        if (group(*m, 1) == "-") value = -value;
        row.amount = statement::cents(value);
    }
    return {};
}

Result<std::vector<Row>> cut_table(const Lines& lines) {
    static const auto date_time = Regex::constant(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)");
    static const auto page_number = Regex::constant(R"(^\d+$)");
    std::vector<Row> rows;
    bool table = false;
    for (const auto& line : lines) {
        // Date-times above the first caption must not open rows. If the caption never comes, the
        // result is an empty list, not an error.
        if (!table) {
            table = line.text == "Дата операции";
            continue;
        }
        if (is_caption(line.text)) continue;
        // Must stand before take, which would add a page number near the document column to the
        // open row's document number.
        if (line.y < kPageFoot && page_number.find(line.text)) continue;
        if (line.text.starts_with("Итого зачислений")) break;
        if (near(line, kDateColumn) && date_time.find(line.text)) {
            Row row;
            row.date_time = line.text;
            row.page = line.page;
            row.y = line.y;
            rows.push_back(std::move(row));
            continue;
        }
        if (!rows.empty()) TRY(take(rows.back(), line));
    }
    return rows;
}

// A return is a refund whatever its sign, but a transfer through СБП is named only when money came
// in; an outgoing one gets no kind.
std::optional<std::string> kind_of(std::string_view description, const Decimal& amount) {
    if (description.starts_with("Возврат оплаты")) return "refund";
    if (description.starts_with("Перевод") && description.find("через СБП") != std::string_view::npos &&
        !amount.is_negative() && !amount.is_zero()) {
        return "sbp_in";
    }
    if (description.starts_with("Оплата товаров/услуг")) return "card_purchase";
    return std::nullopt;
}

// The parts joined, with an identifier split over two lines ("A1234567 89") joined again.
std::string description_of(const Row& row) {
    static const auto split_id = Regex::constant(R"(\b([AB]\d{6,}[0-9A-Z]*) (\d+)\b)");
    auto joined = fmt::format("{}", fmt::join(row.description, " "));
    auto m = split_id.captures(joined);
    if (!m) return joined;
    // The offsets count within the joined text, so what surrounds the identifier is kept:
    // "B1234567 89012" becomes "B123456789012".
    auto whole = *m->group(0);
    return joined.substr(0, whole.begin) + fmt::format("{}{}", group(*m, 1), group(*m, 2)) + joined.substr(whole.end);
}

Result<statement::Operation> operation_of(const Row& row) {
    auto date = TRY(statement::day(chars(row.date_time, 0, kDateChars)));
    auto amount = TRY(common::need(row.amount, fmt::format("сумма операции {}", row.date_time)));
    auto description = description_of(row);
    auto op = statement::Operation::make(date, amount, text::trim(description));
    op.kind = kind_of(description, amount);
    op.book_date = date;
    op.time = std::string(chars(row.date_time, kTimeFrom, kTimeChars));
    if (!row.document.empty()) op.doc_id = row.document;
    return op;
}

}  // namespace

bool detect(const std::vector<pdf::Line>& lines) {
    auto end = lines.begin() + std::min(lines.size(), kHeadLines);
    // Both marks are required, since another bank may use the same title.
    return std::any_of(lines.begin(), end, [](const pdf::Line& l) { return l.text.find("«ОЗОН Банк»") != std::string::npos; }) &&
           std::any_of(lines.begin(), end, [](const pdf::Line& l) { return l.text == "Справка о движении средств"; });
}

Result<std::string> currency(std::string_view value) {
    if (value == "РОССИЙСКИЙ РУБЛЬ") return std::string("RUB");
    return fail("валюта справки не поддержана: {}", value);
}

Result<statement::Statement> parse(const std::vector<pdf::Line>& lines) {
    static const auto account = Regex::constant(R"(№\s*(\d{20}))");
    // An en dash, an em dash or a hyphen may part the dates.
    static const auto period_dates = Regex::constant(R"((\d\d\.\d\d\.\d{4})\s*[–—-]\s*(\d\d\.\d\d\.\d{4}))");
    auto account_value = TRY(value(lines, "Номер лицевого счёта:"));
    // The label can be there without "№" and 20 digits after it. Nothing is found then, and need
    // reports it below.
    auto contract = common::first(account, {account_value});
    auto period = TRY(common::period(period_dates, TRY(value(lines, "Период выписки:"))));
    auto formed = TRY(value(lines, "Дата и время формирования документа:"));

    statement::Statement s;
    s.bank = "ozon";
    s.contract = TRY(common::need(contract, "номер лицевого счёта"));
    s.currency = TRY(currency(TRY(value(lines, "Валюта:"))));
    s.period_from = period.first;
    s.period_to = period.second;
    s.created = TRY(statement::day(chars(formed, 0, kDateChars)));
    s.opening = TRY(statement::money(TRY(value(lines, "Входящий остаток:"))));
    s.closing = TRY(statement::money(TRY(value(lines, "Исходящий остаток:"))));
    // The totals stand after the table; value scans all lines and so reaches them. They are stored
    // here, not compared with the operations.
    s.credit = TRY(statement::money(TRY(value(lines, "Итого зачислений за период:"))));
    s.debit = TRY(statement::money(TRY(value(lines, "Итого списаний за период:"))));
    s.bank_id = "Лицевой счёт";
    for (const auto& row : TRY(cut_table(lines))) s.operations.push_back(TRY(operation_of(row)));
    return s;
}

}  // namespace vornelok::parsers::ozon
