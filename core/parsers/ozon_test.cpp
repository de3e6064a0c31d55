/*
 * Runs the Ozon reader on a made-up two-page certificate and on copies of it with a small change.
 * The full certificate covers the row shapes: wrapped cells, a number sharing its cell with the
 * purpose, a row without a number, and text after the totals that must be ignored. The other tests
 * take a fresh copy, edit it through a callback and check the one effect of that edit. Some edits
 * use line indices, so adding lines to the shared certificate means checking those tests.
 */
#include "core/parsers/ozon.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date.hpp"
#include "core/parsers/test_lines.hpp"

namespace vornelok::parsers::ozon {
namespace {

using namespace test_lines;

using testing::StartsWith;

// Called for both pages. On the second page a row is still open, so a caption that was not skipped
// would be added to it: "Назначение платежа" stands at the purpose column and would end up in the
// transfer's description.
void heading(Lines& lines, std::size_t page, double y) {
    for (auto cell : {at("Дата операции", y, 54.7, page), at("Документ", y, 159.7, page),
                      at("Назначение платежа", y, 224.7, page), at("Сумма операции", y, 300, page),
                      at("Российские рубли", y - 10, 300, page)}) {
        lines.push_back(cell);
    }
}

// Two pages: a card purchase whose document number and purpose wrap, an incoming faster-payment
// transfer whose identifier is split over two lines, the page number at the foot; then a refund
// without a document number, interest and an outgoing transfer; totals after the table.
Lines statement_lines() {
    // The position helper takes y before x here. These 8 lines and the 5 captions after them put
    // the first row at index 13; the bank name is index 0, and the title index 1.
    Lines l{
        at("ООО «ОЗОН Банк»", 810, 40),
        at("Справка о движении средств", 790, 200),
        at("Номер лицевого счёта: № 40817810000000007777", 770, 40),
        at("Период выписки: 01.03.2024 – 31.03.2024", 760, 40),
        at("Дата и время формирования документа: 01.04.2024 10:00:00", 750, 40),
        at("Валюта: РОССИЙСКИЙ РУБЛЬ", 740, 40),
        at("Входящий остаток: 1 000.00 ₽", 730, 40),
        at("Исходящий остаток: 4 954.50 ₽", 720, 40),
    };
    heading(l, 0, 700);
    for (auto cell : Lines{
             at("03.03.2024 12:34:56", 670, 54.7), at("123", 670, 159.7), at("Оплата товаров/услуг SHOP", 670, 224.7),
             at("- 104.50 ₽", 670, 300),
             at("456", 660, 159.7), at("MOSCOW", 660, 224.7),
             at("10.03.2024 09:00:00", 630, 54.7), at("7890 Перевод через СБП от", 630, 159.7),
             at("+5 000.00 ₽", 630, 300),
             at("Иван И. идентификатор B1234567", 620, 224.7), at("89012", 610, 224.7),
             at("1", 30, 300),
         }) {
        l.push_back(cell);
    }
    heading(l, 1, 800);
    // The figures balance: 5000.00 + 4.50 + 54.50 = 5059.00 in, 104.50 + 1000.00 = 1104.50 out,
    // and 1000.00 + 5059.00 - 1104.50 = 4954.50. Keep this when changing a row, as the reconcile
    // check depends on it. The date-time after the totals has no amount, so parse would fail if it
    // opened a row.
    for (auto cell : Lines{
             at("15.03.2024 18:00:00", 770, 54.7, 1), at("Возврат оплаты SHOP", 770, 224.7, 1), at("+4.50 ₽", 770, 300, 1),
             at("31.03.2024 23:59:59", 740, 54.7, 1), at("999", 740, 159.7, 1), at("Выплата процентов на остаток", 740, 224.7, 1),
             at("+54.50 ₽", 740, 300, 1),
             at("31.03.2024 23:59:59", 710, 54.7, 1), at("1000", 710, 159.7, 1), at("Перевод через СБП на счёт", 710, 224.7, 1),
             at("-1 000.00 ₽", 710, 300, 1),
             at("Итого зачислений за период: 5 059.00 ₽", 680, 40, 1),
             at("Итого списаний за период: 1 104.50 ₽", 670, 40, 1),
             at("01.04.2024 00:00:00", 650, 54.7, 1),
             at("2", 30, 300, 1),
         }) {
        l.push_back(cell);
    }
    return l;
}

// Builds the certificate anew on each call, so one case's edit cannot reach the next.
Lines with(std::function<void(Lines&)> change) {
    auto lines = statement_lines();
    change(lines);
    return lines;
}

TEST(Ozon, ReadsHeaderAndEveryRowShape) {
    auto s = parse(statement_lines());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "ozon");
    EXPECT_EQ(s->contract, "40817810000000007777");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->bank_id, "Лицевой счёт");
    EXPECT_EQ(s->period_from, d("01.03.2024"));
    EXPECT_EQ(s->period_to, d("31.03.2024"));
    EXPECT_EQ(s->created, d("01.04.2024"));
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "4954.50");
    EXPECT_EQ(s->credit->to_string(), "5059.00");
    EXPECT_EQ(s->debit->to_string(), "1104.50");
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->balance);
    ASSERT_EQ(s->operations.size(), 5u);
    EXPECT_TRUE(s->reconcile().empty());

    const auto& card = s->operations[0];
    EXPECT_EQ(card.description, "Оплата товаров/услуг SHOP MOSCOW");
    EXPECT_EQ(card.date, d("03.03.2024"));
    EXPECT_EQ(card.book_date, d("03.03.2024"));
    EXPECT_EQ(card.time, "12:34");
    EXPECT_EQ(card.amount.to_string(), "-104.50");
    // The number is printed as "123" with "456" on the line below, and the digit groups are joined
    // without a blank.
    EXPECT_EQ(card.doc_id, "123456");
    EXPECT_EQ(card.kind, "card_purchase");
    EXPECT_FALSE(card.card);
    EXPECT_FALSE(card.op_amount);

    const auto& sbp = s->operations[1];
    // The first piece comes from the document cell, after "7890", and the other two from the
    // purpose column. They are joined with blanks, and then the blank inside "B1234567 89012" is
    // taken out.
    EXPECT_EQ(sbp.description, "Перевод через СБП от Иван И. идентификатор B123456789012");
    EXPECT_EQ(sbp.doc_id, "7890");
    EXPECT_EQ(sbp.kind, "sbp_in");
    EXPECT_EQ(sbp.amount.to_string(), "5000.00");

    const auto& refund = s->operations[2];
    EXPECT_EQ(refund.kind, "refund");
    EXPECT_FALSE(refund.doc_id);

    // Interest matches none of the known beginnings, so the kind stays unset and is not replaced
    // by a default.
    EXPECT_FALSE(s->operations[3].kind);
    EXPECT_EQ(s->operations[3].doc_id, "999");
    EXPECT_FALSE(s->operations[4].kind);  // a faster-payment transfer out
    EXPECT_EQ(s->operations[4].amount.to_string(), "-1000.00");
}

TEST(Ozon, Detection) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        bool want;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"as printed", [](Lines&) {}, true},
             {"another bank with the same title", [](Lines& l) { l[0].text = "АО «ТБАНК»"; }, false},
             {"bank name on the thirteenth line",
              [](Lines& l) {
                  // Moves the name to index 12, just past the 12 lines that detect looks at. The
                  // title moves up to index 0 and is still found, so the bank name alone decides
                  // the result.
                  auto bank = l[0];
                  l.erase(l.begin());
                  l.insert(l.begin() + 12, bank);
              },
              false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(with(c.change)), c.want);
    }
    EXPECT_FALSE(detect({}));
}

TEST(Ozon, Errors) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string want;
    };
    // Each case spoils one line and compares the whole message. Header values and totals are read
    // before the table, so dropping the credit total, which also marks the table's end, is
    // reported as a missing label. Two rows share the time 31.03.2024 23:59:59; the one that loses
    // its amount is the interest row.
    for (const auto& c : std::initializer_list<Case>{
             {"no account", [](Lines& l) { drop(l, "Номер лицевого счёта: № 40817810000000007777"); },
              "в выписке нет: Номер лицевого счёта:"},
             {"no period", [](Lines& l) { drop(l, "Период выписки: 01.03.2024 – 31.03.2024"); }, "в выписке нет: Период выписки:"},
             {"period with a slash",
              [](Lines& l) { line_of(l, "Период выписки: 01.03.2024 – 31.03.2024").text = "Период выписки: 01.03.2024 / 31.03.2024"; },
              R"(нет периода в "01.03.2024 / 31.03.2024")"},
             {"no formation date", [](Lines& l) { drop(l, "Дата и время формирования документа: 01.04.2024 10:00:00"); },
              "в выписке нет: Дата и время формирования документа:"},
             {"account without №",
              [](Lines& l) { line_of(l, "Номер лицевого счёта: № 40817810000000007777").text = "Номер лицевого счёта: 40817810000000007777"; },
              "в выписке нет: номер лицевого счёта"},
             {"no currency", [](Lines& l) { drop(l, "Валюта: РОССИЙСКИЙ РУБЛЬ"); }, "в выписке нет: Валюта:"},
             {"currency in mixed case", [](Lines& l) { line_of(l, "Валюта: РОССИЙСКИЙ РУБЛЬ").text = "Валюта: Российский рубль"; },
              "валюта справки не поддержана: Российский рубль"},
             {"no opening", [](Lines& l) { drop(l, "Входящий остаток: 1 000.00 ₽"); }, "в выписке нет: Входящий остаток:"},
             {"no closing", [](Lines& l) { drop(l, "Исходящий остаток: 4 954.50 ₽"); }, "в выписке нет: Исходящий остаток:"},
             {"no credit total", [](Lines& l) { drop(l, "Итого зачислений за период: 5 059.00 ₽"); },
              "в выписке нет: Итого зачислений за период:"},
             {"no debit total", [](Lines& l) { drop(l, "Итого списаний за период: 1 104.50 ₽"); },
              "в выписке нет: Итого списаний за период:"},
             {"amount without ₽", [](Lines& l) { line_of(l, "+4.50 ₽").text = "+4.50"; }, R"(не сумма операции: "+4.50")"},
             {"amount with a comma", [](Lines& l) { line_of(l, "+4.50 ₽").text = "+4,50 ₽"; }, R"(не сумма операции: "+4,50 ₽")"},
             {"row without amount", [](Lines& l) { drop(l, "+54.50 ₽"); }, "в выписке нет: сумма операции 31.03.2024 23:59:59"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

TEST(Ozon, ReaderErrorsPassThrough) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string prefix;
    };
    // These values pass the patterns and fail later, when they are read as a date or an amount.
    // "30.02.2024 18:00:00" still opens a row, because the pattern checks digits and not the
    // calendar. The formation date is cut to ten characters first, so the message has no time in
    // it, and the amount is quoted without its sign and "₽".
    for (const auto& c : std::initializer_list<Case>{
             {"period end out of calendar",
              [](Lines& l) { line_of(l, "Период выписки: 01.03.2024 – 31.03.2024").text = "Период выписки: 01.03.2024 – 31.02.2024"; },
              R"(не дата "31.02.2024": )"},
             {"formation date out of calendar",
              [](Lines& l) { line_of(l, "Дата и время формирования документа: 01.04.2024 10:00:00").text = "Дата и время формирования документа: 31.04.2024 10:00"; },
              R"(не дата "31.04.2024": )"},
             {"opening without digits", [](Lines& l) { line_of(l, "Входящий остаток: 1 000.00 ₽").text = "Входящий остаток: —"; },
              R"(не сумма "—": )"},
             {"operation day out of calendar", [](Lines& l) { line_of(l, "15.03.2024 18:00:00").text = "30.02.2024 18:00:00"; },
              R"(не дата "30.02.2024": )"},
             {"amount too large", [](Lines& l) { line_of(l, "+4.50 ₽").text = "+ " + kHuge + ".50 ₽"; },
              "не сумма \"" + kHuge + ".50\": "},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        // What follows the prefix is the reader's own wording, which is not fixed here.
        EXPECT_THAT(got.error(), StartsWith(c.prefix));
    }
}

TEST(Ozon, HeaderLabelsOnlyAtLineStart) {
    auto s = parse(with([](Lines& l) {
        // Here the opening balance label stands in the middle of a line, ahead of the real one,
        // and must be passed over. The dollar line is added at the very end: the first "Валюта:"
        // line wins, and parse would fail if the last one did.
        l.insert(l.begin() + 2, at("Справочно. Входящий остаток: 9 999.00 ₽", 780, 40));
        l.insert(l.begin() + 2, at("Валюта: РОССИЙСКИЙ РУБЛЬ", 785, 40));
        l.push_back(at("Валюта: ДОЛЛАР США", 600, 40, 1));
    }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->opening->to_string(), "1000.00");
}

TEST(Ozon, OnlyTheTableMakesRows) {
    auto s = parse(with([](Lines& l) {
        // date-times above the first heading, and a digit-only line at a page foot
        l.insert(l.begin() + 2, at("02.03.2024 10:00:00", 780, 54.7));
        // After the insertion above, index 20 is the second row's date, so "77" comes in while the
        // first row is open. It stands in the document column at y 40, below the page foot limit
        // of 60; without that check the first number would be "12345677".
        l.insert(l.begin() + 20, at("77", 40, 159.7));
    }));
    ASSERT_TRUE(s) << s.error();
    ASSERT_EQ(s->operations.size(), 5u);
    EXPECT_EQ(s->operations[0].doc_id, "123456");
    EXPECT_EQ(s->operations[1].doc_id, "7890");
}

TEST(Ozon, OnlyTheFirstSplitIdentifierIsJoined) {
    // "A1234567 89" closes up into "A123456789", while the second identifier keeps its blank,
    // because one match is replaced per description.
    auto s = parse(with([](Lines& l) { line_of(l, "Возврат оплаты SHOP").text = "Возврат оплаты A1234567 89 и A7654321 10"; }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations[2].description, "Возврат оплаты A123456789 и A7654321 10");
}

TEST(Ozon, ReturnIsRefundWhateverItsSign) {
    // With this sign the credits add up to 5054.50 and no longer match the printed 5059.00. Parse
    // still succeeds, as comparing totals is left to reconcile.
    auto s = parse(with([](Lines& l) { line_of(l, "+4.50 ₽").text = "-4.50 ₽"; }));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->operations[2].kind, "refund");
    EXPECT_EQ(s->operations[2].amount.to_string(), "-4.50");
}

TEST(Ozon, CurrencyValue) {
    // The accepted wording is matched exactly, and the error repeats the refused value as it was
    // given.
    EXPECT_EQ(currency("РОССИЙСКИЙ РУБЛЬ").value(), "RUB");
    EXPECT_EQ(currency("ДОЛЛАР США").error(), "валюта справки не поддержана: ДОЛЛАР США");
}

}  // namespace
}  // namespace vornelok::parsers::ozon
