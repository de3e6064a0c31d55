/*
 * Checks a statement parser from the outside by comparing what it returns, or the error it gives,
 * with values written in the tests. The tests of whole statements start from the made-up lines of
 * statement_lines(), and edited() then replaces or removes one line by its exact text, so a case
 * shows only what differs from a statement that parses. Table amounts and descriptions go through
 * the general parse_lines entry, while detection, currency names and operation kinds are called
 * directly. The tests share no state, because the lines are built anew for each use.
 */
#include "core/parsers/sber.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/parsers.hpp"

namespace vornelok::parsers::sber {
namespace {

using pdf::Line;

// A small statement: header on page 0, two operations, the second with a continuation row.
std::vector<Line> statement_lines() {
    // Each line is text, page, y and x, with y falling towards the bottom of the page. The account
    // number sits at 750.5 beside its label at 750, so the parser has to accept a small difference
    // within one row. The figures agree: 1000.00 + 500.00 - 300.00 = 1200.00. The text "300,00"
    // stands twice, first as the debit total and then as the amount of the first operation, which
    // matters to the tests that edit it by text.
    return {
        {"ПАО СберБанк", 0, 810, 40},
        {"Выписка по счёту дебетовой карты", 0, 790, 40},
        {"За период 01.01.2024 — 31.01.2024", 0, 770, 40},
        {"Номер счёта", 0, 750, 40},
        {"40817 810 5 0000 0001234", 0, 750.5, 200},
        {"Валюта", 0, 740, 40},
        {"Российский рубль", 0, 740, 200},
        {"Дата формирования документа", 0, 730, 40},
        {"01.02.2024", 0, 730, 250},
        {"Остаток на 01.01.2024", 0, 700, 40},
        {"1 000,00", 0, 700, 500},
        {"Пополнение", 0, 690, 40},
        {"500,00", 0, 690, 500},
        {"Списание", 0, 680, 40},
        {"300,00", 0, 680, 500},
        {"Остаток на 31.01.2024", 0, 670, 40},
        {"1 200,00", 0, 670, 500},
        {"ДАТА ОПЕРАЦИИ", 0, 600, 45},
        {"КАТЕГОРИЯ", 0, 600, 152},
        {"05.01.2024", 0, 500, 45},
        {"12:30", 0, 500, 102},
        {"Прочие расходы", 0, 500, 152},
        {"300,00", 0, 500, 400},
        {"06.01.2024", 0, 490, 45},
        {"123456", 0, 490, 102},
        {"MAGAZIN Moscow RUS. Операция по карте ****1234", 0, 490, 152},
        {"10.01.2024", 1, 700, 45},
        {"09:00", 1, 700, 102},
        {"Перевод на карту", 1, 700, 152},
        {"+500,00", 1, 700, 400},
        {"10.01.2024", 1, 690, 45},
        {"654321", 1, 690, 102},
        {"Перевод от И. Иван", 1, 690, 152},
        {"ович", 1, 680, 152},
        {"Страница 2 из 2", 1, 40, 300},
    };
}

// Works on its own copy of the lines and returns it. Only the first line whose whole text equals
// the wanted one is changed, so a duplicate further down stays as it was. A replacement keeps the
// page and position of the line, while nullopt removes the line.
std::vector<Line> edited(std::vector<Line> lines, std::string_view text, std::optional<std::string> replacement) {
    auto at = std::ranges::find(lines, text, &Line::text);
    // A text that is not found fails the test without stopping it. The lines then go back
    // unchanged, because the end iterator must not be dereferenced or erased.
    EXPECT_NE(at, lines.end()) << text;
    if (at == lines.end()) return lines;
    if (replacement) {
        at->text = *replacement;
    } else {
        lines.erase(at);
    }
    return lines;
}

TEST(Sber, ParsesHeaderAndOperations) {
    auto s = parse(statement_lines());
    // ASSERT ends the test on a failed parse, since everything below dereferences the result.
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "sber");
    // The blanks that group the printed digits are dropped, which leaves the 20 digits.
    EXPECT_EQ(s->contract, "40817810500000001234");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->period_from, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January, std::chrono::day(1)));
    EXPECT_EQ(s->period_to, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January, std::chrono::day(31)));
    EXPECT_EQ(s->created, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::February, std::chrono::day(1)));
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "1200.00");
    EXPECT_EQ(s->credit->to_string(), "500.00");
    EXPECT_EQ(s->debit->to_string(), "300.00");
    EXPECT_EQ(s->count, 2u);
    // This text stands nowhere in the sample lines, so it is not read from the statement.
    EXPECT_EQ(s->bank_id, "Счёт карты");
    EXPECT_FALSE(s->balance);
    ASSERT_EQ(s->operations.size(), 2u);

    const auto& buy = s->operations[0];
    // The table prints this amount as "300,00" without a sign, which means money going out.
    // Incoming money is printed with a plus, as in "+500,00" below.
    EXPECT_EQ(buy.amount.to_string(), "-300.00");
    // The category and the text of the second row are joined with ". ". The phrase about the card
    // is cut off together with the dot before it, and its last four digits go to the card field.
    EXPECT_EQ(buy.description, "Прочие расходы. MAGAZIN Moscow RUS");
    EXPECT_EQ(buy.card, "1234");
    EXPECT_EQ(buy.time, "12:30");
    EXPECT_EQ(buy.doc_id, "123456");
    EXPECT_EQ(buy.kind, "card_purchase");
    // The date comes from the first row of the operation and the booking date from the second,
    // here 05.01.2024 and 06.01.2024.
    EXPECT_EQ(buy.date, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January, std::chrono::day(5)));
    EXPECT_EQ(buy.book_date, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January, std::chrono::day(6)));

    const auto& in = s->operations[1];
    EXPECT_EQ(in.amount.to_string(), "500.00");
    // A continuation row is joined with a blank even where it carries on a word that was cut at
    // the end of the line.
    EXPECT_EQ(in.description, "Перевод на карту. Перевод от И. Иван ович");
    EXPECT_FALSE(in.card);
    EXPECT_EQ(in.kind, "transfer_in");
    EXPECT_FALSE(in.op_amount);
    EXPECT_FALSE(in.op_currency);
}

// The title has to equal a whole line, so an added colon or a trailing blank is enough to refuse
// it. The bank name may be just a part of a line, as the last case shows.
TEST(Sber, DetectsOnlyItsSignatureInTheHead) {
    struct Case { std::string_view name; std::vector<Line> lines; bool want; };
    auto title_late = statement_lines();
    // Rotating the first 14 lines by one moves the bank line from index 0 to index 13 and each of
    // the other 13 up by one, so the title stays near the top and only the bank name is too far
    // down.
    std::rotate(title_late.begin(), title_late.begin() + 1, title_late.begin() + 14);  // bank line now 14th
    std::vector<Case> cases{
        {"whole statement", statement_lines(), true},
        {"empty", {}, false},
        {"no bank name", edited(statement_lines(), "ПАО СберБанк", "ПАО Банк"), false},
        {"title with colon", edited(statement_lines(), "Выписка по счёту дебетовой карты", "Выписка по счёту дебетовой карты:"), false},
        {"title with blank", edited(statement_lines(), "Выписка по счёту дебетовой карты", "Выписка по счёту дебетовой карты "), false},
        {"bank line past twelve", title_late, false},
        {"bank in the title line", {{"СберБанк: Выписка по счёту дебетовой карты", 0, 1, 1}, {"Выписка по счёту дебетовой карты", 0, 1, 1}}, true},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to a failure message, as the checks in the loop share the same
        // source lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(c.lines), c.want);
    }
}

TEST(Sber, ReportsEachProblemWithItsText) {
    // Appends a line at the end of the list, after those of page 1, whatever page the line itself
    // carries.
    auto with = [](std::vector<Line> lines, Line extra) {
        lines.push_back(std::move(extra));
        return lines;
    };
    // Removes the four cells of the first operation's first row. The table then begins with a
    // processing date that has no operation to belong to.
    auto second_row_first = statement_lines();
    std::erase_if(second_row_first, [](const Line& l) { return l.y == 500 && l.page == 0; });
    // Keeps only the first row of the second operation, as if the statement ended there, so its
    // processing date is missing.
    auto cut_off = statement_lines();
    std::erase_if(cut_off, [](const Line& l) { return l.page == 1 && l.y < 700; });

    struct Case { std::string_view name; std::vector<Line> lines; std::string_view want; };
    // Errors are compared in full, including the label or date they name. In "no debit amount" the
    // edit hits the first "300,00", which is the debit total. In "operation without amount" that
    // total first gets a trailing blank, so that the second edit passes it by and removes the
    // amount in the table.
    std::vector<Case> cases{
        {"no account label", edited(statement_lines(), "Номер счёта", "Счёт"), "в выписке нет: номер счёта"},
        {"account without value", edited(statement_lines(), "40817 810 5 0000 0001234", std::nullopt), "в выписке нет: номер счёта"},
        {"19 digits", edited(statement_lines(), "40817 810 5 0000 0001234", "40817 810 5 0000 000123"), "номер счёта — не 20 цифр"},
        {"21 digits", edited(statement_lines(), "40817 810 5 0000 0001234", "40817 810 5 0000 00012345"), "номер счёта — не 20 цифр"},
        {"no period", edited(statement_lines(), "За период 01.01.2024 — 31.01.2024", "Период"), "в выписке нет: период выписки"},
        {"period words", edited(statement_lines(), "За период 01.01.2024 — 31.01.2024", "За период 01.01.2024 по 31.01.2024"), "период выписки не распознан"},
        {"three balances", with(statement_lines(), {"Остаток на 15.01.2024", 0, 600, 300}), "в шапке не два остатка"},
        {"no currency", edited(statement_lines(), "Валюта", std::nullopt), "в выписке нет: валюта"},
        {"unknown currency", edited(statement_lines(), "Российский рубль", "Тенге"), "валюта выписки не поддержана: Тенге"},
        {"no opening amount", edited(statement_lines(), "1 000,00", std::nullopt), "в выписке нет: Остаток на 01.01.2024"},
        {"no credit total", edited(statement_lines(), "Пополнение", std::nullopt), "в выписке нет: Пополнение"},
        {"no debit amount", edited(statement_lines(), "300,00", std::nullopt), "в выписке нет: Списание"},
        {"operation without amount", edited(edited(statement_lines(), "300,00", "300,00 "), "300,00", std::nullopt), "в выписке нет: сумма операции 05.01.2024 12:30"},
        {"second row first", second_row_first, "дата обработки без операции"},
        {"last operation cut off", cut_off, "в выписке нет: дата обработки 10.01.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = parse(c.lines);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.want);
    }
}

// These messages are compared by their beginning only: the kind of error and the quoted text have
// to match, and what follows is left open. Dates such as 31.02.2024 have the right shape but are
// not in the calendar, and they must stop the parse.
TEST(Sber, PassesDateAndAmountErrorsThrough) {
    struct Case { std::string_view name; std::string_view from; std::string to; std::string_view prefix; };
    for (const auto& c : std::initializer_list<Case>{
             {"period start", "За период 01.01.2024 — 31.01.2024", "За период 32.01.2024 — 31.01.2024", "не дата \"32.01.2024\""},
             {"formation date", "01.02.2024", "31.02.2024", "не дата \"31.02.2024\""},
             {"opening", "1 000,00", "1 000,005", "больше двух знаков после запятой: \"1 000,005\""},
             {"operation date", "05.01.2024", "05.13.2024", "не дата \"05.13.2024\""},
         }) {
        SCOPED_TRACE(c.name);
        auto s = parse(edited(statement_lines(), c.from, c.to));
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.error().starts_with(c.prefix)) << s.error();
    }
}

// The period may be written with a long dash, a short dash or a plain hyphen without blanks, and
// the account number may be grouped with hyphens. Each variant has to give the same account and
// end of period as the sample.
TEST(Sber, ReadsHeaderVariants) {
    struct Case { std::string_view from; std::string to; };
    for (const auto& c : std::initializer_list<Case>{
             {"За период 01.01.2024 — 31.01.2024", "За период 01.01.2024 – 31.01.2024"},
             {"За период 01.01.2024 — 31.01.2024", "За период 01.01.2024-31.01.2024"},
             {"40817 810 5 0000 0001234", "40817-810-5-0000-0001234"},
             {"Дата формирования документа", "Дата формирования"},
         }) {
        SCOPED_TRACE(c.to);
        auto s = parse(edited(statement_lines(), c.from, c.to));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->contract, "40817810500000001234");
        EXPECT_EQ(s->period_to, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January, std::chrono::day(31)));
    }
    // With another label the formation date is not recognised. That leaves the field empty and is
    // not an error, unlike a missing account, period or currency.
    auto undated = parse(edited(statement_lines(), "Дата формирования документа", "Дата формирования"));
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->created);
}

// A plus, even a doubled one, makes the amount positive, and no sign makes it negative. A dot at
// the end of the category or before the card phrase is not doubled when the parts are joined. With
// an empty category the text keeps the separator in front, as in ". Оплата", but nothing is left
// when the text was only the card phrase. Card digits in the middle of the text are read and also
// stay in the description.
TEST(Sber, ReadsTableAmountsAndDescriptions) {
    struct Case { std::string amount; std::string category; std::string text; std::string_view want_amount; std::string_view want_text; std::optional<std::string> want_card; };
    for (const auto& c : std::initializer_list<Case>{
             {"+300,00", "Прочие расходы", "MAGAZIN Операция по карте ****1234", "300.00", "Прочие расходы. MAGAZIN", "1234"},
             {"++300,00", "Прочие расходы.", "MAGAZIN. Операция по карте ****9876.", "300.00", "Прочие расходы. MAGAZIN", "9876"},
             {"300,00", "", "Операция по карте ****1234", "-300.00", "", "1234"},
             {"300,00", "", "Оплата", "-300.00", ". Оплата", std::nullopt},
             {"1 300,00", "Связь", "Оплата ****5555 услуг", "-1300.00", "Связь. Оплата ****5555 услуг", "5555"},
         }) {
        SCOPED_TRACE(c.amount + " " + c.text);
        // The debit total has the same text as the operation's amount and comes first. It gets a
        // trailing blank here so that the next edit reaches the amount in the table, and then it
        // is put back.
        auto lines = edited(edited(statement_lines(), "MAGAZIN Moscow RUS. Операция по карте ****1234", c.text), "300,00", "300,00 ");
        lines = edited(lines, "300,00", c.amount);
        lines = edited(lines, "300,00 ", "300,00");
        if (c.category.empty()) {
            lines = edited(lines, "Прочие расходы", std::nullopt);
        } else {
            lines = edited(lines, "Прочие расходы", c.category);
        }
        // Only the lines are passed, with no bank named, so they must also be recognised as this
        // statement. The outer result is checked before the inner one, which holds the statement
        // or its error. The debit total stays at 300,00 while the operation changes, for example
        // to 1300.00, so a disagreement between them does not fail this call.
        auto got = parse_lines(lines);
        ASSERT_TRUE(got);
        ASSERT_TRUE(*got) << got->error();
        const auto& op = (*got)->operations.front();
        EXPECT_EQ(op.amount.to_string(), c.want_amount);
        EXPECT_EQ(op.description, c.want_text);
        EXPECT_EQ(op.card, c.want_card);
    }
}

TEST(Sber, IgnoresStrayRowsAndKeepsFooterAfterSecondRow) {
    auto lines = statement_lines();
    // A lone text cell before the first operation is a heading, not a description.
    lines.insert(lines.begin() + 19, Line{"Расшифровка операций", 0, 550, 152});
    // A row of two cells after the second row is not a continuation.
    lines.push_back({"Итого", 1, 500, 152});
    // Shares y 500 with the cell before it. Two cells in one row are not a continuation, so
    // neither text reaches the description.
    lines.push_back({"100", 1, 500, 300});
    // A lone cell in the description column is still taken as a continuation, however far below
    // the operation it stands.
    lines.push_back({"Продолжение выписки", 1, 300, 152});
    auto s = parse(lines);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations[0].description, "Прочие расходы. MAGAZIN Moscow RUS");
    EXPECT_EQ(s->operations[1].description, "Перевод на карту. Перевод от И. Иван ович Продолжение выписки");
}

// The category must match exactly: a trailing dot gives no kind. The direction can change the
// result, as a transfer to a card has a kind only when incoming. A transfer from a card counts as
// outgoing either way, and incoming "Прочие расходы" has a kind with the text "оплата_QR" but none
// with "возврат".
TEST(Sber, KindFollowsCategoryAndDirection) {
    struct Case { std::string_view category; std::string_view text; bool incoming; std::optional<std::string> want; };
    for (const auto& c : std::initializer_list<Case>{
             {"Перевод СБП", "", true, "sbp_in"},
             {"Перевод СБП", "", false, "transfer_out"},
             {"Перевод на карту", "", true, "transfer_in"},
             {"Перевод на карту", "", false, std::nullopt},
             {"Перевод с карты", "", true, "transfer_out"},
             {"Перевод с карты", "", false, "transfer_out"},
             {"Прочие расходы", "оплата_QR", true, "card_purchase"},
             {"Прочие расходы", "возврат", true, std::nullopt},
             {"Прочие расходы", "", false, "card_purchase"},
             {"Прочие расходы.", "", false, std::nullopt},
             {"Супермаркеты", "", false, std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.category) + (c.incoming ? " in" : " out"));
        EXPECT_EQ(kind(c.category, c.text, c.incoming), c.want);
    }
}

TEST(Sber, CurrencyNames) {
    struct Case { std::string_view name; std::string_view want; };
    for (auto [name, want] : std::initializer_list<Case>{
             {"Российский рубль", "RUB"}, {"Доллар США", "USD"}, {"Евро", "EUR"}, {"Китайский юань", "CNY"}}) {
        auto got = currency(name);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, want);
    }
    // Names are matched with their case, so a small first letter makes the currency unknown, and
    // the error repeats the name as it was given.
    auto bad = currency("российский рубль");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "валюта выписки не поддержана: российский рубль");
}

}  // namespace
}  // namespace vornelok::parsers::sber
