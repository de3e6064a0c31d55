/*
 * Checks the certificate parser on a made-up statement of two pages. statement_lines() builds it
 * with row() and heading(), and with() hands a fresh copy to a small function that changes it, so
 * each case states just its difference from a statement that parses. The results are compared
 * field by field, and errors either in full or by their beginning. The order in which lines are
 * added matters as much as their coordinates, because the parser walks the list from front to
 * back.
 */
#include "core/parsers/tbank.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date.hpp"
#include "core/parsers/test_lines.hpp"

namespace vornelok::parsers::tbank {
namespace {

using namespace test_lines;

using testing::StartsWith;

// The cells of an operation's own line; an empty card leaves the card cell out.
void row(Lines& lines, std::size_t page, double y, std::string date, std::string debited, std::string op_amount,
         std::string amount, std::string description, std::string card) {
    // The arguments of at() are text, y, x and page. The x values match the parser's columns: 56
    // and 126 are the two dates, 200, 290 and 390 fall into the band of amounts and description,
    // and 499 is the card.
    lines.push_back(at(std::move(date), y, 56, page));
    lines.push_back(at(std::move(debited), y, 126, page));
    lines.push_back(at(std::move(op_amount), y, 200, page));
    lines.push_back(at(std::move(amount), y, 290, page));
    lines.push_back(at(std::move(description), y, 390, page));
    if (!card.empty()) lines.push_back(at(std::move(card), y, 499, page));
}

void heading(Lines& lines, std::size_t page, double y) {
    // The first cell makes the parser wait for a date, and the rest must be skipped. The last one
    // stands 10 lower in the date column, like the second line of a wrapped heading.
    for (auto cell : {at("Дата и время", y, 56, page), at("Дата списания", y, 126, page),
                      at("Сумма в валюте операции", y, 200, page), at("Сумма в валюте карты", y, 290, page),
                      at("Описание операции", y, 390, page), at("Номер карты", y, 499, page),
                      at("операции", y - 10, 56, page)}) {
        lines.push_back(cell);
    }
}

// Two pages: a card purchase with its time and a wrapped description, a purchase in dollars, an
// incoming transfer with a dash for the card, after the page break a purchase whose card is
// written at the end of the description, and interest; then the totals.
Lines statement_lines() {
    // The totals agree with the rows: 5000.00 + 54.50 = 5054.50 coming in, and 104.50 + 950.00 +
    // 100.00 = 1154.50 going out. The address has two colons and checks that such a line does not
    // disturb the header.
    Lines l{
        at("АО «ТБАНК»", 810, 40),
        at("Справка о движении средств", 790, 200),
        at("01.04.2024", 790, 480),
        at("Номер лицевого счета: 40817810000000009999", 770, 40),
        at("Номер договора: 5123456789", 760, 40),
        at("Адрес банка: Москва, 2-я Хутор: 38А", 750, 40),
        at("Сумма доступного остатка на 31.03.2024: 10 395,50 ₽", 740, 40),
        at("Движение средств за период с 01.03.2024 по 31.03.2024", 720, 40),
    };
    heading(l, 0, 700);
    row(l, 0, 670, "05.03.2024", "06.03.2024", "-104.50 ₽", "-104.50 ₽", "Оплата в SHOP", "1234");
    // The time and the rest of the description are 10 below the row, more than the 3 allowed
    // within one row, so they are read as lines under it.
    l.push_back(at("12:34", 660, 56));
    l.push_back(at("MOSCOW RUS", 660, 390));
    row(l, 0, 630, "07.03.2024", "08.03.2024", "-10.00 $", "-950.00 ₽", "Оплата AMAZON", "1234");
    l.push_back(at("08:15", 620, 56));
    l.push_back(at("09:15", 610, 56));
    row(l, 0, 590, "10.03.2024", "10.03.2024", "+5 000.00 ₽", "+5 000.00 ₽", "Пополнение. Система быстрых платежей", "—");
    // Stands at x 280, left of the band for further description lines, so it does not join the
    // transfer above.
    l.push_back(at("Страница 1 из 2", 30, 280));
    heading(l, 1, 800);
    row(l, 1, 770, "20.03.2024", "21.03.2024", "-100.00 ₽", "-100.00 ₽", "Оплата в CAFE 5678", "");
    row(l, 1, 740, "31.03.2024", "31.03.2024", "+54.50 ₽", "+54.50 ₽", "Выплата процентов", "");
    // "Итого" lies in the description band and would join the last operation if the credit total
    // had not closed the row. The date at the end stands in the date column and would start a row
    // if the debit total had not ended the walk.
    for (auto tail : Lines{at("Пополнения:", 600, 40, 1), at("5 054,50 ₽", 600, 200, 1), at("Итого", 595, 390, 1),
                           at("Расходы:", 590, 40, 1), at("1 154,50 ₽", 590, 200, 1), at("02.04.2024", 580, 56, 1)}) {
        l.push_back(tail);
    }
    return l;
}

// Builds the statement anew for each call, so a change cannot reach another case.
Lines with(std::function<void(Lines&)> change) {
    auto lines = statement_lines();
    change(lines);
    return lines;
}

TEST(TBank, ReadsHeaderAndEveryRowShape) {
    auto s = parse(statement_lines());
    // Ends the test on a failed parse, printing its error, before the result is dereferenced.
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "t-bank");
    EXPECT_EQ(s->contract, "40817810000000009999");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->bank_id, "5123456789");
    EXPECT_EQ(s->period_from, d("01.03.2024"));
    EXPECT_EQ(s->period_to, d("31.03.2024"));
    EXPECT_EQ(s->created, d("01.04.2024"));
    ASSERT_TRUE(s->balance);
    EXPECT_EQ(s->balance->day, d("31.03.2024"));
    EXPECT_EQ(s->balance->amount.to_string(), "10395.50");
    // The lines state no opening or closing balance and no number of operations, so these fields
    // have to stay unset instead of becoming zero.
    EXPECT_FALSE(s->opening);
    EXPECT_FALSE(s->closing);
    EXPECT_FALSE(s->count);
    EXPECT_EQ(s->credit->to_string(), "5054.50");
    EXPECT_EQ(s->debit->to_string(), "1154.50");
    ASSERT_EQ(s->operations.size(), 5u);
    // An empty result means that reconcile() finds nothing to report, which relies on the totals
    // fitting the rows.
    EXPECT_TRUE(s->reconcile().empty());

    const auto& card = s->operations[0];
    // The description on the row and the line below it are joined with a blank.
    EXPECT_EQ(card.description, "Оплата в SHOP MOSCOW RUS");
    EXPECT_EQ(card.date, d("05.03.2024"));
    EXPECT_EQ(card.book_date, d("06.03.2024"));
    EXPECT_EQ(card.time, "12:34");
    EXPECT_EQ(card.amount.to_string(), "-104.50");
    EXPECT_EQ(card.card, "1234");
    // Both printed amounts are in the account's currency, so no separate operation amount is kept.
    EXPECT_FALSE(card.op_amount);
    EXPECT_FALSE(card.op_currency);
    EXPECT_FALSE(card.kind);
    EXPECT_FALSE(card.doc_id);

    const auto& dollars = s->operations[1];
    // The operation amount loses its minus and its currency stays the printed sign, while the
    // amount in roubles keeps the minus.
    EXPECT_EQ(dollars.op_amount->to_string(), "10.00");
    EXPECT_EQ(dollars.op_currency, "$");
    EXPECT_EQ(dollars.amount.to_string(), "-950.00");
    EXPECT_EQ(dollars.time, "08:15");  // the second time-like text is not taken

    const auto& transfer = s->operations[2];
    EXPECT_EQ(transfer.description, "Пополнение. Система быстрых платежей");
    // The card cell of this row holds a dash, which must not be stored as a card number.
    EXPECT_FALSE(transfer.card);
    EXPECT_EQ(transfer.amount.to_string(), "5000.00");

    const auto& cafe = s->operations[3];
    // This row has no card cell, so the four digits at the end of the text become the card and
    // leave the description.
    EXPECT_EQ(cafe.description, "Оплата в CAFE");
    EXPECT_EQ(cafe.card, "5678");

    const auto& interest = s->operations[4];
    EXPECT_EQ(interest.description, "Выплата процентов");
    EXPECT_FALSE(interest.card);
    EXPECT_FALSE(interest.time);
}

TEST(TBank, Detection) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        bool want;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"as printed", [](Lines&) {}, true},
             {"bank on the fourth line",
              [](Lines& l) {
                  // Copied before the erase, which would destroy the line. It goes back in at
                  // index 3, one past the three lines searched for the bank name.
                  auto bank = l[0];
                  l.erase(l.begin());
                  l.insert(l.begin() + 3, bank);
              },
              false},
             {"other title", [](Lines& l) { l[1].text = "Справка о движении денежных средств"; }, false},
             {"title on the ninth line",
              [](Lines& l) {
                  // The title moves to index 8 in the same way, one past the eight lines searched
                  // for it.
                  auto title = l[1];
                  l.erase(l.begin() + 1);
                  l.insert(l.begin() + 8, title);
              },
              false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(with(c.change)), c.want);
    }
    // With no lines there is nothing to match, and the search must not run past the end of the
    // list.
    EXPECT_FALSE(detect({}));
}

TEST(TBank, Errors) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string want;
    };
    // The changes sit right at the parser's limits. The formation date at x 399 is not right of
    // 400, and the debit amount at 585 is 5 away from its label at 590, where less than 3 is
    // needed. Table amounts need a decimal point, so "-104,50 ₽" spoils the row, and the error
    // quotes the joined cells without the card or the line below.
    for (const auto& c : std::initializer_list<Case>{
             {"no period", [](Lines& l) { drop(l, "Движение средств за период с 01.03.2024 по 31.03.2024"); },
              "в выписке нет: период"},
             {"period without dates",
              [](Lines& l) { line_of(l, "Движение средств за период с 01.03.2024 по 31.03.2024").text = "Движение средств"; },
              R"(нет периода в "Движение средств")"},
             {"formation date at the left", [](Lines& l) { line_of(l, "01.04.2024").x = 399; },
              "в выписке нет: дата формирования"},
             {"no account", [](Lines& l) { drop(l, "Номер лицевого счета: 40817810000000009999"); },
              "в выписке нет: Номер лицевого счета"},
             {"account label without colon",
              [](Lines& l) { line_of(l, "Номер лицевого счета: 40817810000000009999").text = "Номер лицевого счета 40817810000000009999"; },
              "в выписке нет: Номер лицевого счета"},
             {"no agreement", [](Lines& l) { drop(l, "Номер договора: 5123456789"); }, "в выписке нет: Номер договора"},
             {"available balance without a day",
              [](Lines& l) { line_of(l, "Сумма доступного остатка на 31.03.2024: 10 395,50 ₽").text = "Сумма доступного остатка: 10 395,50 ₽"; },
              R"(не разобран остаток: "Сумма доступного остатка: 10 395,50 ₽")"},
             {"available balance without digits",
              [](Lines& l) { line_of(l, "Сумма доступного остатка на 31.03.2024: 10 395,50 ₽").text = "Сумма доступного остатка на 31.03.2024: —"; },
              R"(не разобран остаток: "Сумма доступного остатка на 31.03.2024: —")"},
             {"credit total without amount", [](Lines& l) { drop(l, "5 054,50 ₽"); }, "в выписке нет: Пополнения:"},
             {"debit total on another row", [](Lines& l) { line_of(l, "1 154,50 ₽").y = 585; }, "в выписке нет: Расходы:"},
             {"row that is not amounts",
              [](Lines& l) { line_of(l, "-104.50 ₽").text = "-104,50 ₽"; },
              R"(не разобрана строка 05.03.2024: "-104,50 ₽ -104.50 ₽ Оплата в SHOP")"},
             {"account amount in dollars", [](Lines& l) { line_of(l, "-950.00 ₽").text = "-950.00 $"; },
              "строка 07.03.2024: сумма в $, а счёт в RUB"},
         }) {
        SCOPED_TRACE(c.name);
        // Each case is expected to fail at its own change, as the unchanged lines parse without an
        // error.
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

// Here the text has the right shape and fails only when it is converted to a date or an amount.
// Only the beginning of the message is compared: the kind of error and the quoted text.
TEST(TBank, ReaderErrorsPassThrough) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string prefix;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"period end out of calendar",
              [](Lines& l) { line_of(l, "Движение средств за период с 01.03.2024 по 31.03.2024").text = "Движение средств за период с 01.03.2024 по 32.03.2024"; },
              R"(не дата "32.03.2024": )"},
             {"formation date out of calendar", [](Lines& l) { line_of(l, "01.04.2024").text = "31.04.2024"; },
              R"(не дата "31.04.2024": )"},
             {"available day out of calendar",
              [](Lines& l) { line_of(l, "Сумма доступного остатка на 31.03.2024: 10 395,50 ₽").text = "Сумма доступного остатка на 30.02.2024: 10 395,50 ₽"; },
              R"(не дата "30.02.2024": )"},
             {"available amount with three decimals",
              [](Lines& l) { line_of(l, "Сумма доступного остатка на 31.03.2024: 10 395,50 ₽").text = "Сумма доступного остатка на 31.03.2024: 1.005"; },
              R"(больше двух знаков после запятой: "1.005")"},
             {"operation date out of calendar", [](Lines& l) { line_of(l, "20.03.2024").text = "30.02.2024"; },
              R"(не дата "30.02.2024": )"},
             {"debit date out of calendar", [](Lines& l) { line_of(l, "21.03.2024").text = "21.13.2024"; },
              R"(не дата "21.13.2024": )"},
             {"credit total too large", [](Lines& l) { line_of(l, "5 054,50 ₽").text = kHuge + ",50 ₽"; },
              "не сумма \"" + kHuge + ",50 ₽\": "},
             {"amount too large",
              [](Lines& l) {
                  // Both amount cells of this row have the same text, and the first is not
                  // converted when its currency is the account's. Changing every match makes sure
                  // that the second one, which is read, is too large. Its message keeps the minus,
                  // while the dollar case below loses it, because the sign is cut off before that
                  // amount is read.
                  for (auto& x : l)
                      if (x.text == "-100.00 ₽") x.text = "-" + kHuge + ".00 ₽";
              },
              "не сумма \"-" + kHuge + ".00\": "},
             {"dollar amount too large", [](Lines& l) { line_of(l, "-10.00 $").text = "-" + kHuge + ".00 $"; },
              "не сумма \"" + kHuge + ".00\": "},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        EXPECT_THAT(got.error(), StartsWith(c.prefix));
    }
}

TEST(TBank, CurrencyFromTheAccountNumber) {
    struct Case {
        std::string account, contract, currency;
    };
    // The currency comes from the account number alone. The short number with blanks around it
    // checks two things: the value is trimmed, and a number that yields no currency falls back to
    // RUB.
    for (const auto& c : std::initializer_list<Case>{
             {"40817840000000009999", "40817840000000009999", "USD"},
             {"  12345 ", "12345", "RUB"},
             {"40817810000000009999", "40817810000000009999", "RUB"},
         }) {
        SCOPED_TRACE(c.account);
        auto s = parse(with([&](Lines& l) {
            line_of(l, "Номер лицевого счета: 40817810000000009999").text = "Номер лицевого счета:" + c.account;
            // Removes the table rows and totals and keeps the header. The rows are in roubles, so
            // for the dollar account they would fail the currency check before the result could be
            // looked at.
            std::erase_if(l, [](const pdf::Line& x) { return x.page == 1 || x.y < 700; });
            l.push_back(at("Не нашли операций за период", 650, 40));
        }));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->contract, c.contract);
        EXPECT_EQ(s->currency, c.currency);
    }
}

TEST(TBank, HeaderValueKeepsColonsAfterTheFirst) {
    // The value has a colon of its own, and only the first one in the line separates the label.
    auto s = parse(with([](Lines& l) { line_of(l, "Номер договора: 5123456789").text = "Номер договора: 51:23"; }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank_id, "51:23");
}

TEST(TBank, NoOperationsGivesZeroTotals) {
    auto empty = [](Lines& l) {
        // What is left is the header and the first line of the table heading at y 700, so the
        // parser waits for a row to the end of the list and finds neither rows nor totals.
        std::erase_if(l, [](const pdf::Line& x) { return x.page == 1 || x.y < 700; });
        l.push_back(at("Не нашли операций за период", 650, 40));
    };
    auto s = parse(with(empty));
    ASSERT_TRUE(s) << s.error();
    EXPECT_TRUE(s->operations.empty());
    EXPECT_EQ(s->credit->to_string(), "0.00");
    EXPECT_EQ(s->debit->to_string(), "0.00");
    EXPECT_TRUE(s->reconcile().empty());

    // The same lines without the notice still parse, but the totals stay unset. A caller can thus
    // tell a period without operations from totals that were not found.
    auto silent = parse(with([](Lines& l) {
        std::erase_if(l, [](const pdf::Line& x) { return x.page == 1 || x.y < 700; });
    }));
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_FALSE(silent->credit);
    EXPECT_FALSE(silent->debit);
}

TEST(TBank, NothingAfterExpensesIsRead) {
    // The added row is complete and would parse, but it comes after the debit total in the list.
    // The count stays at five and the interest remains the last operation.
    auto s = parse(with([](Lines& l) { row(l, 1, 500, "01.04.2024", "01.04.2024", "-1.00 ₽", "-1.00 ₽", "После итогов", "1234"); }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations.size(), 5u);
    EXPECT_EQ(s->operations.back().description, "Выплата процентов");
}

TEST(TBank, SignCodes) {
    struct Case {
        std::string_view printed, want;
    };
    // The six signs become codes, and any other text comes back as it is, whether it is a code
    // already, like USD, or an unknown word, like "руб".
    for (auto [printed, want] : std::initializer_list<Case>{
             {"₽", "RUB"}, {"$", "USD"}, {"€", "EUR"}, {"¥", "CNY"}, {"£", "GBP"}, {"₸", "KZT"}, {"USD", "USD"}, {"руб", "руб"},
         }) {
        SCOPED_TRACE(printed);
        EXPECT_EQ(sign_code(printed), want);
    }
}

}  // namespace
}  // namespace vornelok::parsers::tbank
