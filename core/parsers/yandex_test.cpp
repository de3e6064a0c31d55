/*
 * Checks detect and parse against one handwritten statement of two pages. statement_lines builds
 * it from single cells with the help of row, and with hands each case a fresh copy carrying one
 * small edit, so cases do not affect each other. The tables of cases pair such an edit with the
 * expected detection result or error text. Several edits address lines by index or by exact text,
 * so a change to the sample has to be checked against them.
 */
#include "core/parsers/yandex.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date.hpp"
#include "core/parsers/test_lines.hpp"

namespace vornelok::parsers::yandex {
namespace {

using namespace test_lines;

using testing::StartsWith;

// The cells of an operation's first line: description start, operation date, processing date,
// card, amount in the operation currency with its sign, amount in roubles.
void row(Lines& lines, std::size_t page, double y, std::string description, std::string op_date, std::string processed,
         std::string card, std::string amount, std::string currency, std::string roubles) {
    // The description goes in before the processing date, so while walk_table reads it the
    // previous operation is still the last one; this order exercises the check that keeps a
    // neighbour's text apart. From the processing date on, the cells need only lie right of x
    // 276.2 and in rising x, as they are joined by position.
    lines.push_back(at(std::move(description), y, 20, page));
    // An empty operation date or card adds no cell at all, which is how the rows without them are
    // formed.
    if (!op_date.empty()) lines.push_back(at(std::move(op_date), y, 211.2, page));
    lines.push_back(at(std::move(processed), y, 281.2, page));
    if (!card.empty()) lines.push_back(at(std::move(card), y, 340, page));
    lines.push_back(at(std::move(amount), y, 380, page));
    lines.push_back(at(std::move(currency), y, 430, page));
    lines.push_back(at(std::move(roubles), y, 460, page));
    lines.push_back(at("₽", y, 520, page));
}

// Two pages: a card purchase with a time and a wrapped description, a purchase in dollars, an
// incoming transfer, the signature initials at a page foot; then interest whose date ends its
// description and a card refund; balances and totals below their labels.
Lines statement_lines() {
    // The amounts agree with the printed totals: 104.50 + 950.00 = 1054.50 out, 5000.00 + 54.50 +
    // 4.50 = 5059.00 in, and 1000.00 + 5059.00 - 1054.50 = 5004.50 at the end. An amount changed
    // here needs its total and the closing balance changed too, or reconcile will no longer come
    // back empty. Positions matter as well: the bank name, the title and the opening label are at
    // indices 0, 1 and 6.
    Lines l{
        at("АО «Яндекс Банк»", 810, 20),
        at("Выписка по договору", 795, 20),
        at("Выписка по Договору за период с 01.03.2024 по 31.03.2024", 780, 20),
        at("40817810000000005678", 765, 20),
        at("Дата 01.04.2024", 750, 20),
        at("№ ДК-123456 от 01.01.2023", 740, 20),
        at("Входящий остаток", 700, 20),
        at("1 000,00 ₽", 690, 450),
        at("Описание операции", 670, 20), at("Дата", 670, 211.2), at("Дата", 670, 281.2),
        at("Карта Сумма в валюте", 670, 330),
        at("операции", 662, 211.2), at("обработки", 662, 281.2),
    };
    row(l, 0, 640, "Оплата товаров и услуг SHOP", "03.03.2024", "05.03.2024", "*1234", "–104,50", "₽", "–104,50");
    l.push_back(at("в 12:34", 630, 234.5));
    l.push_back(at("MOSCOW RU", 630, 20));
    row(l, 0, 600, "Оплата AMAZON", "06.03.2024", "07.03.2024", "*1234", "–10,00", "$", "–950,00");
    row(l, 0, 560, "Входящий перевод СБП", "10.03.2024", "10.03.2024", "", "+5 000,00", "₽", "+5 000,00");
    l.push_back(at("в 09:00", 550, 234.5));
    // These page foot lines and the caption that opens the next page follow the transfer, and
    // several stand in the description column, so they would be added to its description if
    // is_furniture let them through.
    l.push_back(at("Продолжение на следующей странице", 40, 20));
    l.push_back(at("А.Б. Сидоров", 35, 20));
    l.push_back(at("Страница 1 из 2", 30, 280));
    l.push_back(at("Описание операции", 800, 20, 1));
    l.push_back(at("МСК", 790, 234.5, 1));
    // With no middle date, start_row has to take the date from the end of the description.
    row(l, 1, 760, "Проценты на остаток 31.03.2024", "", "31.03.2024", "", "+54,50", "₽", "+54,50");
    row(l, 1, 720, "Возврат SHOP", "28.03.2024", "29.03.2024", "*1234", "+4,50", "₽", "+4,50");
    // The lone date at x 281.2 looks like the start of an operation but has no amounts, so parse
    // would fail on it if walk_table did not stop at the closing balance label.
    for (auto tail : Lines{
             at("Исходящий остаток", 600, 20, 1), at("5 004,50 ₽", 590, 450, 1),
             at("Всего расходных операций", 580, 20, 1), at("-1 054,50 ₽", 570, 450, 1),
             at("Всего приходных операций", 560, 20, 1), at("5 059,00 ₽", 550, 450, 1),
             at("01.04.2024", 540, 281.2, 1),
             at("С уважением,", 500, 20, 1), at("Начальник отдела", 490, 20, 1),
         }) {
        l.push_back(tail);
    }
    return l;
}

Lines with(std::function<void(Lines&)> change) {
    auto lines = statement_lines();
    change(lines);
    return lines;
}

TEST(Yandex, ReadsHeaderAndEveryRowShape) {
    auto s = parse(statement_lines());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "yandex");
    EXPECT_EQ(s->contract, "40817810000000005678");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->bank_id, "ДК-123456");
    EXPECT_EQ(s->period_from, d("01.03.2024"));
    EXPECT_EQ(s->period_to, d("31.03.2024"));
    EXPECT_EQ(s->created, d("01.04.2024"));
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "5004.50");
    EXPECT_EQ(s->debit->to_string(), "1054.50");
    EXPECT_EQ(s->credit->to_string(), "5059.00");
    // parse sets neither of these fields.
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->balance);
    ASSERT_EQ(s->operations.size(), 5u);
    EXPECT_TRUE(s->reconcile().empty());

    const auto& card = s->operations[0];
    EXPECT_EQ(card.description, "Оплата товаров и услуг SHOP MOSCOW RU");
    EXPECT_EQ(card.date, d("03.03.2024"));
    EXPECT_EQ(card.book_date, d("05.03.2024"));
    EXPECT_EQ(card.time, "12:34");
    EXPECT_EQ(card.amount.to_string(), "-104.50");
    EXPECT_EQ(card.card, "1234");
    EXPECT_EQ(card.kind, "card_purchase");
    // The operation currency is "₽", so the amount is not stored a second time.
    EXPECT_FALSE(card.op_amount);
    EXPECT_FALSE(card.op_currency);
    EXPECT_FALSE(card.doc_id);

    const auto& dollars = s->operations[1];
    EXPECT_EQ(dollars.description, "Оплата AMAZON");
    EXPECT_EQ(dollars.op_currency, "$");
    EXPECT_EQ(dollars.op_amount->to_string(), "10.00");
    EXPECT_EQ(dollars.amount.to_string(), "-950.00");
    EXPECT_FALSE(dollars.time);

    const auto& transfer = s->operations[2];
    EXPECT_EQ(transfer.description, "Входящий перевод СБП");
    EXPECT_EQ(transfer.amount.to_string(), "5000.00");
    EXPECT_EQ(transfer.time, "09:00");
    EXPECT_FALSE(transfer.card);
    // An operation without a card gets no kind, whatever its sign.
    EXPECT_FALSE(transfer.kind);

    const auto& interest = s->operations[3];
    EXPECT_EQ(interest.description, "Проценты на остаток");
    EXPECT_EQ(interest.date, d("31.03.2024"));
    EXPECT_EQ(interest.book_date, d("31.03.2024"));

    const auto& refund = s->operations[4];
    EXPECT_EQ(refund.kind, "refund");
    EXPECT_EQ(refund.amount.to_string(), "4.50");
}

TEST(Yandex, Detection) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        bool want;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"as printed", [](Lines&) {}, true},
             {"bank name on the ninth line only",
              [](Lines& l) {
                  // The copy is put back at index 8, the ninth line, just past the eight lines
                  // that detect searches for the bank name. The title moves up to the first line,
                  // so only the bank rule can fail here.
                  auto bank = l[0];
                  l.erase(l.begin());
                  l.insert(l.begin() + 8, bank);
              },
              false},
             {"title on the fourth line",
              [](Lines& l) {
                  // Index 3 is the fourth line, one past the three searched for the title, while
                  // the bank name stays first.
                  auto title = l[1];
                  l.erase(l.begin() + 1);
                  l.insert(l.begin() + 3, title);
              },
              false},
             {"title inside a line", [](Lines& l) { l[1].text = "Справка. Выписка по договору"; }, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(with(c.change)), c.want);
    }
    // An empty document must give false rather than read a line that is not there.
    EXPECT_FALSE(detect({}));
}

TEST(Yandex, Errors) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string want;
    };
    // Each edit breaks one thing that parse needs. Header fields and balances are read before the
    // table, so those cases fail before any row is looked at. Pages count from 0 in the lines and
    // from 1 in the messages, hence "стр. 2" for page 1. Dropping "₽" removes each cell with
    // exactly that text, and the first operation is then the one reported.
    for (const auto& c : std::initializer_list<Case>{
             {"no period", [](Lines& l) { drop(l, "Выписка по Договору за период с 01.03.2024 по 31.03.2024"); },
              "в выписке нет: период"},
             {"period without dates",
              [](Lines& l) { line_of(l, "Выписка по Договору за период с 01.03.2024 по 31.03.2024").text = "Выписка по Договору за период"; },
              R"(нет периода в "Выписка по Договору за период")"},
             {"account with blanks", [](Lines& l) { line_of(l, "40817810000000005678").text = "40817 810 000 00000 5678"; },
              "в выписке нет: номер счёта"},
             {"account after line 40",
              [](Lines& l) {
                  // A copy, because drop erases the line and still compares with this text while
                  // doing so.
                  auto account = line_of(l, "40817810000000005678");
                  drop(l, account.text);
                  // Index 40 is the first line after the 40 that parse takes as header.
                  l.insert(l.begin() + 40, account);
              },
              "в выписке нет: номер счёта"},
             {"no statement date", [](Lines& l) { drop(l, "Дата 01.04.2024"); }, "в выписке нет: дата выписки"},
             {"no opening label", [](Lines& l) { drop(l, "Входящий остаток"); }, "в выписке нет: Входящий остаток"},
             {"opening on the label's line",
              [](Lines& l) {
                  // The label is still found by its start, but the value now stands on the label's
                  // own line, and only the lines after it are searched.
                  line_of(l, "Входящий остаток").text = "Входящий остаток 1 000,00 ₽";
                  drop(l, "1 000,00 ₽");
              },
              "в выписке нет: Входящий остаток"},
             {"opening four lines below",
              [](Lines& l) {
                  auto value = std::find_if(l.begin(), l.end(), [](const pdf::Line& x) { return x.text == "1 000,00 ₽"; });
                  // Three fillers left of x 400 use up all the lines searched after the label and
                  // push the value to the fourth place.
                  l.insert(value, 3, at("-", 695, 30));
              },
              "в выписке нет: Входящий остаток"},
             {"opening left of x 400", [](Lines& l) { line_of(l, "1 000,00 ₽").x = 399; }, "в выписке нет: Входящий остаток"},
             {"no closing", [](Lines& l) { drop(l, "Исходящий остаток"); }, "в выписке нет: Исходящий остаток"},
             {"no debit total", [](Lines& l) { drop(l, "Всего расходных операций"); }, "в выписке нет: Всего расходных операций"},
             {"no credit total", [](Lines& l) { drop(l, "Всего приходных операций"); }, "в выписке нет: Всего приходных операций"},
             {"amount with a point on the second page", [](Lines& l) { line_of(l, "+54,50").text = "+54.50"; },
              "не разобрана строка операции на стр. 2"},
             {"row without roubles sign", [](Lines& l) { drop(l, "₽"); }, "не разобрана строка операции на стр. 1"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

TEST(Yandex, ReaderErrorsPassThrough) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string prefix;
    };
    // These values have the right shape for the patterns, or stand where a balance is expected,
    // and are turned down only when read as a date or an amount. The rouble amount is quoted with
    // its dash, while the dollar amount is quoted without it because unsigned_part has already
    // removed the sign.
    for (const auto& c : std::initializer_list<Case>{
             {"statement date out of calendar", [](Lines& l) { line_of(l, "Дата 01.04.2024").text = "Дата 30.02.2024"; },
              R"(не дата "30.02.2024": )"},
             {"period end out of calendar",
              [](Lines& l) {
                  line_of(l, "Выписка по Договору за период с 01.03.2024 по 31.03.2024").text =
                      "Выписка по Договору за период с 01.03.2024 по 31.04.2024";
              },
              R"(не дата "31.04.2024": )"},
             {"balance without digits", [](Lines& l) { line_of(l, "1 000,00 ₽").text = "—"; }, R"(не сумма "—": )"},
             {"operation date out of calendar", [](Lines& l) { line_of(l, "03.03.2024").text = "32.03.2024"; },
              R"(не дата "32.03.2024": )"},
             {"processing date out of calendar", [](Lines& l) { line_of(l, "07.03.2024").text = "31.06.2024"; },
              R"(не дата "31.06.2024": )"},
             {"amount too large", [](Lines& l) { line_of(l, "–950,00").text = "–" + kHuge + ",00"; },
              "не сумма \"–" + kHuge + ",00\": "},
             {"dollar amount too large", [](Lines& l) { line_of(l, "–10,00").text = "–" + kHuge + ",00"; },
              "не сумма \"" + kHuge + ",00\": "},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        // Only the beginning is compared; what follows the colon is the reader's own explanation.
        EXPECT_THAT(got.error(), StartsWith(c.prefix));
    }
}

// parse negates the printed total whatever its sign, so a total printed without a minus comes out
// negative.
TEST(Yandex, DebitSignIsInverted) {
    auto s = parse(with([](Lines& l) { line_of(l, "-1 054,50 ₽").text = "1 054,50 ₽"; }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->debit->to_string(), "-1054.50");
}

// The inserted line is a complete operation in the start column and would be counted as a sixth if
// the walk began before the opening balance label. The line after the closing balance is already
// part of statement_lines.
TEST(Yandex, OnlyTheRegionBetweenBalancesIsRead) {
    auto s = parse(with([](Lines& l) {
        // a date-like row before the opening balance and one after the closing balance
        l.insert(l.begin() + 6, at("02.03.2024 +1,00 ₽ +1,00 ₽", 720, 281.2));
    }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations.size(), 5u);
}

// The edited refund row still has 28.03.2024 in the middle column, so start_row never looks for a
// date in the description and leaves 27.03.2024 in its text.
TEST(Yandex, RowWithoutMiddleDateKeepsDescriptionWithoutDate) {
    auto s = parse(with([](Lines& l) { line_of(l, "Возврат SHOP").text = "Возврат SHOP 27.03.2024"; }));
    ASSERT_TRUE(s) << s.error();
    // the middle date wins; the description keeps its date
    EXPECT_EQ(s->operations[4].date, d("28.03.2024"));
    EXPECT_EQ(s->operations[4].description, "Возврат SHOP 27.03.2024");
}

TEST(Yandex, SignatureAndFurnitureAreNotDescription) {
    auto s = parse(statement_lines());
    ASSERT_TRUE(s) << s.error();
    // The transfer is the last operation of its page, so the page foot and the captions of the
    // next page come right after it.
    EXPECT_EQ(s->operations[2].description, "Входящий перевод СБП");
    // The refund's description is the next line in the description column and must not be added to
    // the interest.
    EXPECT_EQ(s->operations[3].description, "Проценты на остаток");
}

}  // namespace
}  // namespace vornelok::parsers::yandex
