/*
 * Checks alfa::detect and alfa::parse on lines placed by hand instead of a PDF. statement_lines
 * gives one valid two-page statement; most tests change a few lines of a fresh copy through with()
 * and look at the outcome. Header and row errors are compared whole, while errors of the date and
 * amount readers are compared by their beginning. The valid statement also has to reconcile, so
 * its rows and header totals depend on each other.
 */
#include "core/parsers/alfa.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/date.hpp"
#include "core/parsers/test_lines.hpp"

namespace vornelok::parsers::alfa {
namespace {

using namespace test_lines;

using testing::HasSubstr;
using testing::StartsWith;

// A two-page statement: a card purchase with a wrapped description, an interest payment, a
// transfer on the second page after the repeated heading, the signature block at the end.
Lines statement_lines() {
    // The arguments after the text are y, x and a page that defaults to the first. The sums agree:
    // 1 000,00 + 1 500,00 - 1 104,50 = 1 395,50, the receipts being 500,00 + 1 000,00 and the
    // expenses 104,50 + 1 000,00. A changed row amount must be matched in the header, or the
    // reconcile() check below fails.
    return {
        at("АО «АЛЬФА-БАНК»", 810, 27.2),
        at("Выписка по счету", 790, 200),
        at("За период с 01.03.2024 по 31.03.2024", 775, 200),
        at("Номер счета", 750, 27.2), at("40817810000000001234", 750, 200),
        at("Дата формирования", 738, 27.2), at("01.04.2024", 738, 200),
        at("Входящий остаток", 726, 27.2), at("1 000,00 RUR", 726, 200),
        at("Исходящий остаток", 714, 27.2), at("1 395,50 RUR", 714, 200),
        at("Поступления", 702, 27.2), at("1 500,00 RUR", 702, 200),
        at("Расходы", 690, 27.2), at("1 104,50 RUR", 690, 200),
        at("Дата проводки", 660, 27.2), at("Код операции", 660, 96.4), at("Описание", 660, 188.3),
        at("Сумма", 660, 490),
        at("в валюте счета", 650, 490),
        at("05.03.2024", 630, 27.2), at("CRD_1AB2C3", 630, 96.4),
        at("Операция по карте: 220015******1234, на сумму: 104.50 RUR, дата", 630, 188.3),
        at("-104,50 RUR", 630, 500),
        at("совершения операции: 03.03.24 SHOP MOSCOW", 620, 188.3),
        at("31.03.2024", 600, 27.2), at("INT001", 600, 96.4), at("Выплата процентов", 600, 188.3),
        at("500,00 RUR", 600, 500),
        at("Страница 1 из 2", 30, 280),
        at("Дата проводки", 800, 27.2, 1), at("Код операции", 800, 96.4, 1), at("Описание", 800, 188.3, 1),
        at("Сумма", 800, 490, 1),
        at("20.03.2024", 630, 27.2, 1), at("A1B2", 630, 96.4, 1), at("Перевод между счетами", 630, 188.3, 1),
        at("1 000,00 RUR", 630, 500, 1),
        at("21.03.2024", 600, 27.2, 1), at("C3", 600, 96.4, 1), at("Перевод на карту другого банка", 600, 188.3, 1),
        at("-1 000,00 RUR", 600, 500, 1),
        at("Уполномоченное лицо", 200, 27.2, 1),
        at("А.Б. Иванова", 190, 188.3, 1),
        at("(подпись)", 180, 188.3, 1),
        at("Страница 2 из 2", 30, 280, 1),
    };
}

// Builds a new set of lines per call, so the changes of one case cannot reach another.
Lines with(std::function<void(Lines&)> change) {
    auto lines = statement_lines();
    change(lines);
    return lines;
}

TEST(Alfa, ReadsHeaderAndEveryRowShape) {
    auto s = parse(statement_lines());
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bank, "alfa");
    EXPECT_EQ(s->contract, "40817810000000001234");
    EXPECT_EQ(s->currency, "RUB");
    EXPECT_EQ(s->period_from, d("01.03.2024"));
    EXPECT_EQ(s->period_to, d("31.03.2024"));
    EXPECT_EQ(s->created, d("01.04.2024"));
    EXPECT_EQ(s->opening->to_string(), "1000.00");
    EXPECT_EQ(s->closing->to_string(), "1395.50");
    EXPECT_EQ(s->credit->to_string(), "1500.00");
    EXPECT_EQ(s->debit->to_string(), "1104.50");
    // The parser sets none of these three, so they stay absent.
    EXPECT_FALSE(s->count);
    EXPECT_FALSE(s->balance);
    EXPECT_FALSE(s->bank_id);
    ASSERT_EQ(s->operations.size(), 4u);
    EXPECT_TRUE(s->reconcile().empty());

    const auto& card = s->operations[0];
    // The wrapped line is joined with one space, which is what lets the card phrase be found
    // across the break.
    EXPECT_EQ(card.description,
              "Операция по карте: 220015******1234, на сумму: 104.50 RUR, дата совершения операции: 03.03.24 SHOP MOSCOW");
    // This day comes from the card phrase; the row's posting date, two days later, stays in
    // book_date.
    EXPECT_EQ(card.date, d("03.03.2024"));
    EXPECT_EQ(card.book_date, d("05.03.2024"));
    EXPECT_EQ(card.amount.to_string(), "-104.50");
    EXPECT_EQ(card.card, "1234");
    // The phrase's amount has no sign, unlike the account amount above.
    EXPECT_EQ(card.op_amount->to_string(), "104.50");
    // Printed as RUR in the phrase.
    EXPECT_EQ(card.op_currency, "RUB");
    EXPECT_EQ(card.kind, "card_purchase");
    EXPECT_EQ(card.doc_id, "CRD_1AB2C3");

    const auto& interest = s->operations[1];
    // Without a card phrase both dates are the posting date.
    EXPECT_EQ(interest.date, d("31.03.2024"));
    EXPECT_EQ(interest.book_date, d("31.03.2024"));
    EXPECT_EQ(interest.kind, "interest");
    EXPECT_FALSE(interest.card);
    EXPECT_FALSE(interest.op_amount);

    EXPECT_EQ(s->operations[2].description, "Перевод между счетами");
    EXPECT_EQ(s->operations[2].amount.to_string(), "1000.00");
    // Neither a card phrase nor interest, so no kind is given.
    EXPECT_FALSE(s->operations[2].kind);
    EXPECT_EQ(s->operations[3].description, "Перевод на карту другого банка");
    EXPECT_EQ(s->operations[3].amount.to_string(), "-1000.00");
    EXPECT_EQ(s->operations[3].doc_id, "C3");
}

TEST(Alfa, Detection) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        bool want;
    };
    // The title must equal the expected text and stand within the first five lines, while the bank
    // name may be anywhere, inside a longer line or on the last page.
    for (const auto& c : std::initializer_list<Case>{
             {"as printed", [](Lines&) {}, true},
             {"title with ё", [](Lines& l) { line_of(l, "Выписка по счету").text = "Выписка по счёту"; }, false},
             {"title on the sixth line",
              [](Lines& l) {
                  // Copied by value, since drop removes the line from the vector.
                  auto title = line_of(l, "Выписка по счету");
                  drop(l, "Выписка по счету");
                  // Index 5 is the sixth line, one past those searched for the title.
                  l.insert(l.begin() + 5, title);
              },
              false},
             {"bank name on the last page only",
              [](Lines& l) {
                  // The first line holds the bank name; without it the name stands in the added
                  // last line alone.
                  l.erase(l.begin());
                  l.push_back(at("АО «АЛЬФА-БАНК», лицензия 1326", 20, 27.2, 1));
              },
              true},
             {"no bank name", [](Lines& l) { l.erase(l.begin()); }, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(with(c.change)), c.want);
    }
    // Empty input must be refused without reading a line.
    EXPECT_FALSE(detect({}));
}

TEST(Alfa, HeaderErrors) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string want;
    };
    // A value in the wrong shape gives the same error as a missing label: an opening without RUR
    // is reported as absent. 1 000,00 RUR stands twice in the lines, and the wanted error refers
    // to the one in the header.
    for (const auto& c : std::initializer_list<Case>{
             {"no period", [](Lines& l) { drop(l, "За период с 01.03.2024 по 31.03.2024"); }, "в выписке нет: период"},
             {"period without dates",
              [](Lines& l) { line_of(l, "За период с 01.03.2024 по 31.03.2024").text = "За период март"; },
              R"(нет периода в "За период март")"},
             {"no account label", [](Lines& l) { drop(l, "Номер счета"); }, "в выписке нет: Номер счета"},
             {"account with blanks",
              [](Lines& l) { line_of(l, "40817810000000001234").text = "40817 810 00000001234"; },
              "в выписке нет: номер счёта"},
             {"account with dashes",
              [](Lines& l) { line_of(l, "40817810000000001234").text = "40817-810-00000001234"; },
              "в выписке нет: номер счёта"},
             {"no formation date", [](Lines& l) { drop(l, "Дата формирования"); }, "в выписке нет: Дата формирования"},
             {"no opening", [](Lines& l) { drop(l, "Входящий остаток"); }, "в выписке нет: Входящий остаток"},
             {"opening without RUR", [](Lines& l) { line_of(l, "1 000,00 RUR").text = "1 000,00"; },
              "в выписке нет: Входящий остаток"},
             {"closing with a point", [](Lines& l) { line_of(l, "1 395,50 RUR").text = "1 395.50 RUR"; },
              "в выписке нет: Исходящий остаток"},
             {"no receipts", [](Lines& l) { drop(l, "Поступления"); }, "в выписке нет: Поступления"},
             {"no expenses", [](Lines& l) { drop(l, "Расходы"); }, "в выписке нет: Расходы"},
             {"labels after line 60",
              [](Lines& l) {
                  // Three lines stay in front, the filler takes indexes 3 to 62, and the account
                  // label lands at 63. Just the first 60 lines are searched, so the period is
                  // still found and the account number is the first value missed.
                  Lines filler(60, at("-", 780, 400));
                  l.insert(l.begin() + 3, filler.begin(), filler.end());
              },
              "в выписке нет: Номер счета"},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.want);
    }
}

TEST(Alfa, ReaderErrorsPassThrough) {
    struct Case {
        const char* name;
        std::function<void(Lines&)> change;
        std::string prefix;
    };
    // The quoted text shows what reached the reader: the formation date is trimmed, the card year
    // is already 2024, the opening has lost its RUR and the row's amount still has it. 32.03.2024
    // passes the digit pattern and fails as a calendar day.
    for (const auto& c : std::initializer_list<Case>{
             {"period day out of calendar",
              [](Lines& l) { line_of(l, "За период с 01.03.2024 по 31.03.2024").text = "За период с 01.03.2024 по 32.03.2024"; },
              R"(не дата "32.03.2024": )"},
             {"formation date in ISO form", [](Lines& l) { line_of(l, "01.04.2024").text = " 2024-04-01 "; },
              R"(не дата "2024-04-01": )"},
             {"posting date out of calendar", [](Lines& l) { line_of(l, "31.03.2024").text = "31.02.2024"; },
              R"(не дата "31.02.2024": )"},
             {"card day out of calendar",
              [](Lines& l) { line_of(l, "совершения операции: 03.03.24 SHOP MOSCOW").text = "совершения операции: 30.02.24"; },
              R"(не дата "30.02.2024": )"},
             {"opening too large for an amount", [](Lines& l) { line_of(l, "1 000,00 RUR").text = kHuge + ",00 RUR"; },
              "не сумма \"" + kHuge + ",00\": "},
             {"amount cell too large", [](Lines& l) { line_of(l, "500,00 RUR").text = kHuge + ",00 RUR"; },
              "не сумма \"" + kHuge + ",00 RUR\": "},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse(with(c.change));
        ASSERT_FALSE(got);
        // Just the beginning is fixed here; the rest of the message comes from the reader.
        EXPECT_THAT(got.error(), StartsWith(c.prefix));
    }
}

TEST(Alfa, RowErrors) {
    // An amount cell of another shape leaves the row without an amount.
    auto pointed = parse(with([](Lines& l) { line_of(l, "-104,50 RUR").text = "-104.50 RUR"; }));
    // The missing amount is noticed when the row becomes an operation, and the posting date in the
    // message tells which row it was.
    ASSERT_FALSE(pointed);
    EXPECT_EQ(pointed.error(), "в выписке нет: сумма операции 05.03.2024");

    auto card_amount = parse(with([](Lines& l) {
        // The phrase pattern takes any run of digits and points, so 104.505 gets through it and is
        // then refused for its third decimal.
        line_of(l, "Операция по карте: 220015******1234, на сумму: 104.50 RUR, дата").text =
            "Операция по карте: 220015******1234, на сумму: 104.505 RUR, дата";
    }));
    ASSERT_FALSE(card_amount);
    EXPECT_EQ(card_amount.error(), R"(больше двух знаков после запятой: "104.505")");
}

TEST(Alfa, CardPhraseCurrencyAndDay) {
    auto s = parse(with([](Lines& l) {
        // A card number of just four digits stays whole, and a currency other than RUR is kept.
        line_of(l, "Операция по карте: 220015******1234, на сумму: 104.50 RUR, дата").text =
            "Операция по карте: 5555, на сумму: 1.25 USD, дата";
        // The year 25 differs from the posting year, so a mix-up of date and book_date would show.
        // Nothing follows the day, which the phrase allows.
        line_of(l, "совершения операции: 03.03.24 SHOP MOSCOW").text = "совершения операции: 05.03.25";
    }));
    ASSERT_TRUE(s) << s.error();
    const auto& op = s->operations[0];
    EXPECT_EQ(op.op_currency, "USD");
    EXPECT_EQ(op.op_amount->to_string(), "1.25");
    EXPECT_EQ(op.card, "5555");
    EXPECT_EQ(op.date, d("05.03.2025"));
    EXPECT_EQ(op.book_date, d("05.03.2024"));
}

TEST(Alfa, OnlyTheTableMakesRows) {
    auto s = parse(with([](Lines& l) {
        // a date at the left margin in the header, before the heading
        l.insert(l.begin() + 3, at("15.03.2024", 770, 27.2));
        // before the second row: a date left of the date column's tolerance, then a description
        // line of the first row that begins with a date
        auto second = std::find_if(l.begin(), l.end(), [](const pdf::Line& x) { return x.text == "31.03.2024"; });
        // insert returns the place of the new element, and the old iterator is no longer valid
        // after it. At x = 188.3 this line continues the first row's description in spite of its
        // date.
        second = l.insert(second, at("07.03.2024 возврат", 612, 188.3));
        // Goes in front of the line just added. Its x of 33 is 5.8 from the date column, past the
        // slack of 5.0, and it fits no other column, so it is dropped.
        l.insert(second, at("10.03.2024", 615, 33));
    }));
    ASSERT_TRUE(s) << s.error();
    // Still four: neither the header date nor the stray one opened a row.
    ASSERT_EQ(s->operations.size(), 4u);
    // The dropped date leaves no trace between the two pieces.
    EXPECT_THAT(s->operations[0].description, HasSubstr("SHOP MOSCOW 07.03.2024 возврат"));
    EXPECT_THAT(s->operations[1].description, "Выплата процентов");
}

TEST(Alfa, SignatureAndCaptionsAreNotDescription) {
    auto s = parse(statement_lines());
    ASSERT_TRUE(s) << s.error();
    for (const auto& op : s->operations) {
        SCOPED_TRACE(op.description);
        // The officer's line stands in the description column, so it is the initials rule that
        // keeps it out of the last row.
        EXPECT_THAT(op.description, testing::Not(HasSubstr("Иванова")));
        EXPECT_THAT(op.description, testing::Not(HasSubstr("подпись")));
        // The second page repeats this caption in the description column while the interest row is
        // the last one open; the heading's row is skipped, so the caption is not added there.
        EXPECT_THAT(op.description, testing::Not(HasSubstr("Описание")));
    }
}

}  // namespace
}  // namespace vornelok::parsers::alfa
