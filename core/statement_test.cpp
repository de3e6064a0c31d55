/*
 * Checks the amount, date and rounding readers and the reconciliation of a statement with its
 * totals. The reader tests run tables of texts and compare the printed result or the start of the
 * error, leaving the wording of the cause open. The reconciliation tests describe a statement as a
 * Fixture of texts; build turns it into a Statement, and reconcile must return the expected
 * problems in order. D parses test amounts without going through money, so they may have more than
 * two places.
 */
#include "core/statement.hpp"

#include <initializer_list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornelok::statement {
namespace {

using std::chrono::March;
using std::chrono::year;

Date march(unsigned d) { return Date{year{2024}, March, std::chrono::day{d}}; }
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Decimal D(std::string_view text) { return Decimal::parse(text).value(); }

TEST(StatementMoney, ReadsBankAmountTexts) {
    struct Case { std::string_view text, want; };
    // In "1 000,50 руб." the final point has no digit after it and goes first, so the comma is
    // alone and becomes the decimal point. "1.500" passes because its third digit is zero.
    for (auto [text, want] : std::initializer_list<Case>{
             {"1 234,56", "1234.56"},
             {"\u22121 234,56 ₽", "-1234.56"},
             {"\u20131\u00a0234,56", "-1234.56"},
             {"1,234.56", "1234.56"},
             {"+500", "500.00"},
             {"12,5", "12.50"},
             {"1.500", "1.50"},
             {"\u2014 100,00", "100.00"},  // an em dash is not a minus: dropped with the letters
             {"1 000,50 руб.", "1000.50"},
             {"1\u202f000.50 RUB.", "1000.50"},
             {"-0,00", "0.00"},
             {"USD 12", "12.00"},
             {"100,", "100.00"},
         }) {
        SCOPED_TRACE(text);
        auto got = money(text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->to_string(), want);
    }
}

TEST(StatementMoney, RefusesWithTheQuotedText) {
    struct Case { std::string_view text, starts; };
    // "1.234,56" has both separators, so the comma is dropped and 1.23456 has too many places. Of
    // "++5" one plus is removed and the other fails the parse.
    for (auto [text, starts] : std::initializer_list<Case>{
             {"1.234,56", R"(больше двух знаков после запятой: "1.234,56")"},
             {"1.005", R"(больше двух знаков после запятой: "1.005")"},
             {"\u2014", R"(не сумма "—": )"},
             {"", R"(не сумма "": )"},
             {"итого", R"(не сумма "итого": )"},
             {"1.2.3", R"(не сумма "1.2.3": )"},
             {"5-", R"(не сумма "5-": )"},
             {"++5", R"(не сумма "++5": )"},
             {"1\u00a0000-", R"(не сумма "1\u{a0}000-": )"},
             {"170141183460469231731687303715884105727", R"(не сумма "170141183460469231731687303715884105727": )"},
         }) {
        SCOPED_TRACE(text);
        auto got = money(text);
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().starts_with(starts)) << got.error();
    }
}

TEST(StatementDay, ReadsDayMonthYear) {
    // The no-break space is trimmed like the plain one.
    EXPECT_EQ(day(" 05.03.2024\u00a0").value(), march(5));
    for (std::string_view text : {"2024-03-05", "31.04.2024", "5.3.2024", ""}) {
        auto got = day(text);
        ASSERT_FALSE(got) << text;
        EXPECT_TRUE(got.error().starts_with("не дата \"" + std::string(text) + "\": ")) << got.error();
    }
    // The error quotes the text with its spaces, as it came before trimming.
    EXPECT_TRUE(day(" 32.01.2024 ").error().starts_with(R"(не дата " 32.01.2024 ": )"));
}

TEST(StatementCents, RoundsHalfEvenToExactlyTwo) {
    struct Case { std::string_view in, want; };
    // 2.345 lies halfway and goes to the even 2.34, 2.355 to the even 2.36; -0.004 loses its sign
    // with its digits.
    for (auto [in, want] : std::initializer_list<Case>{
             {"3", "3.00"}, {"2.345", "2.34"}, {"2.355", "2.36"}, {"-2.345", "-2.34"}, {"-0.004", "0.00"}, {"7.1", "7.10"},
         }) {
        EXPECT_EQ(cents(D(in)).to_string(), want) << in;
    }
}

TEST(StatementOperation, MakeLeavesOptionalFieldsAbsent) {
    Date d = march(5);
    std::string text = "Оплата";
    Operation op = Operation::make(d, D("-10.00"), text);
    // Changing the source afterwards shows that description holds its own copy.
    text = "changed";
    EXPECT_EQ(op.description, "Оплата");
    EXPECT_EQ(op.date, d);
    EXPECT_EQ(op.amount, D("-10"));
    EXPECT_FALSE(op.book_date || op.time || op.op_amount || op.op_currency || op.card || op.kind || op.doc_id);
}

struct Fixture {
    std::optional<std::string_view> opening, closing, debit, credit;
    std::optional<std::size_t> count;
    std::vector<std::string_view> amounts;

    Statement build() const {
        Statement s;
        // An absent text stays absent, so a case can tell a total not stated from a stated 0.00.
        auto read = [](std::optional<std::string_view> t) { return t ? std::optional(D(*t)) : std::nullopt; };
        s.opening = read(opening);
        s.closing = read(closing);
        s.debit = read(debit);
        s.credit = read(credit);
        s.count = count;
        for (auto a : amounts) s.operations.push_back(Operation::make(march(1), D(a), "op"));
        return s;
    }
};

TEST(StatementReconcile, ListsEveryProblemInOrder) {
    struct Case { std::string_view name; Fixture statement; std::vector<std::string> want; };
    // In "agrees" 100.00 + 50.00 - 20.00 gives 130.00. In "sums are rounded" 0.005 + 0.005 + 0.001
    // is 0.011, rounded once to 0.01; rounding each amount first would give 0.00.
    for (const auto& [name, statement, want] : std::vector<Case>{
             {"agrees", {"100.00", "130.00", "20.00", "50.00", 2, {"50.00", "-20.00"}}, {}},
             {"only opening", {"100.00", {}, {}, {}, {}, {"50.00"}}, {"в выписке нет итогов для сверки"}},
             {"no totals and wrong count",
              {{}, {}, {}, {}, 3, {"1.00"}},
              {"в выписке нет итогов для сверки", "операций 1, в подвале 3"}},
             {"count only", {"100.00", "130.00", "20.00", "50.00", 3, {"50.00", "-20.00"}}, {"операций 2, в подвале 3"}},
             {"closing off", {"100.00", "131.00", {}, {}, {}, {"50.00", "-20.00"}},
              {"остаток по операциям 130.00, в выписке 131.00"}},
             {"all wrong",
              {"100", "1", "5", "6.5", 1, {"50.00", "-20.00", "0.00"}},
              {"операций 3, в подвале 1", "расход 20.00, в подвале 5", "приход 50.00, в подвале 6.5",
               "остаток по операциям 130.00, в выписке 1"}},
             {"zero amounts count in neither sum", {{}, {}, "0.00", "0.00", {}, {"0.00", "-0.00"}}, {}},
             {"sums are rounded", {"0.00", "0.01", "0.00", "0.01", {}, {"0.005", "0.005", "0.001"}}, {}},
             {"no operations", {"10.00", "10.00", {}, {}, 0, {}}, {}},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statement.build().reconcile(), want);
    }
}

TEST(StatementReconcile, HugeAmountsAreAProblemNotACrash) {
    // D can read each amount, so it is the adding that fails; a closing of 0 keeps the
    // missing-totals text out of the list.
    Fixture f{"0", "0", {}, {}, {}, {"1000000000000000000000000000000000000.00", "1000000000000000000000000000000000000.00"}};
    EXPECT_THAT(f.build().reconcile(), ElementsAre("сумма в пределах i64"));
    Fixture fine{"0", "0", {}, {}, {}, {"1.00", "-1.00"}};
    EXPECT_THAT(fine.build().reconcile(), IsEmpty());
}

}  // namespace
}  // namespace vornelok::statement
