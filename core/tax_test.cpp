/*
 * Checks the tax rules from the arithmetic up: tax over a scale, the percent at an amount, the
 * scales of each period, the accepted years and the interest of a year. The first four need no
 * storage and run from tables of literals. The interest test inserts operations and a currency
 * rate into a temporary database, then loads the book, which must come after the inserts.
 */
#include "core/tax.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/ledger/book.hpp"
#include "core/registry.hpp"
#include "core/testing/db.hpp"

namespace vornelok::tax {
namespace {

// The text must be a valid amount, since the parse result is dereferenced without a check.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Each bracket taxes only its own slice: 3,000,000 gives 2,400,000 at 13 % (312,000) plus 600,000
// at 15 % (90,000), so 402,000. The result is in whole roubles; a zero or negative base and an
// empty scale give 0.
TEST(Progressive, TaxesEachBracketAtItsPercent) {
    struct Case { std::string_view base; Scale scale; std::string_view want; };
    for (auto [base, scale, want] : std::initializer_list<Case>{
             {"3000000", income_scale(), "402000"},
             {"2400000", income_scale(), "312000"},  // a bound is taxed wholly at the lower percent
             {"5000000", income_scale(), "702000"},
             {"20000000", income_scale(), "3402000"},
             {"50000000", income_scale(), "9402000"},
             {"60000000", income_scale(), "11602000"},
             {"50", income_scale(), "7"},  // 6.50 rounds away from zero
             {"0.5", income_scale(), "0"},
             {"0", income_scale(), "0"},
             {"-100", income_scale(), "0"},
             {"3000000", interest_scale(), "402000"},
             {"6000000", scales(2024).income, "800000"},
             {"6000000", scales(2020).income, "780000"},
             {"1000", Scale(), "0"},
         }) {
        // Names the row in a failure message, as every row shares one assertion.
        SCOPED_TRACE(base);
        EXPECT_EQ(progressive(dec(base), scale), dec(want));
    }
}

// An amount equal to a bound already gets the next percent, as if asking what one more rouble
// would pay: 2,400,000 answers 15 here, while `progressive` taxes that whole sum at 13 %.
TEST(Progressive, RatesUseStrictBounds) {
    struct Case { std::string_view amount; Scale scale; std::int64_t want; };
    for (auto [amount, scale, want] : std::initializer_list<Case>{
             {"0", income_scale(), 13},
             {"2399999.99", income_scale(), 13},
             {"2400000", income_scale(), 15},
             {"19999999", income_scale(), 18},
             {"50000000", income_scale(), 22},
             {"2400000", interest_scale(), 15},
             {"4999999", scales(2023).interest, 13},
             {"5000000", scales(2021).income, 15},
             {"90000000", scales(2020).income, 13},
         }) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(rate(dec(amount), scale), want);
    }
}

TEST(Scales, ByYear) {
    EXPECT_EQ(scales(2025).income.size(), 5u);
    EXPECT_EQ(scales(2025).interest.size(), 2u);
    EXPECT_EQ(scales(2025).interest[0].bound, 2'400'000);
    for (int year : {2021, 2024}) {
        // Equal pointers mean both scales are one table in these years, not two tables with equal
        // contents.
        EXPECT_EQ(scales(year).income.data(), scales(year).interest.data());
        EXPECT_EQ(scales(year).income[0].bound, 5'000'000);
        EXPECT_EQ(scales(year).income[1].percent, 15);
    }
    EXPECT_EQ(scales(2020).income.size(), 1u);
    // The last bracket has no bound, so 13 % applies however large the income is.
    EXPECT_FALSE(scales(2020).income[0].bound);
}

// 32768 and beyond do not fit `std::chrono::year`, while 9999 and 32767 do and are still refused;
// the accepted years checked run from 1 to 9998.
TEST(CalendarYear, RefusesYearsTheDateFormCannotWrite) {
    for (int year : {40000, -40000, 32768, 32767, -1, 0, 9999, 10000}) {
        SCOPED_TRACE(year);
        auto got = calendar_year(year);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "год вне диапазона");
    }
    // Year 0 is itself refused, so as a fallback it turns an unexpected error into a plain
    // mismatch.
    for (int year : {1, 2025, 9998}) EXPECT_EQ(calendar_year(year).value_or(std::chrono::year(0)), std::chrono::year(year));
}

TEST(InterestTax, SplitsRussianAndForeignInterestOfTheYear) {
    testing::TestDb t;
    t.account("sber/vklad", "Вклад", "sber");
    t.account("freedom/deposit", "Депозит", "freedom");
    // The only tenge rate, dated 1 March, also serves 31 March: 10,000 at 0.2 is 2,000. The
    // February interest precedes it and adds nothing, so the foreign sum stays 2,000.
    t.rate("KZT", "2025-03-01", "0.2");
    t.op({.folder = "sber/vklad", .date = "2025-01-31", .amount = "1000.50", .kind = "interest"});
    t.op({.folder = "sber/vklad", .date = "2024-12-31", .amount = "999.00", .kind = "interest"});  // the year before
    t.op({.folder = "sber/vklad", .date = "2025-02-10", .amount = "500.00"});  // no interest
    t.op({.folder = "freedom/deposit", .date = "2025-03-31", .amount = "10000.00", .kind = "interest",
          .currency = "KZT"});
    t.op({.folder = "freedom/deposit", .date = "2025-02-28", .amount = "10000.00", .kind = "interest",
          .currency = "KZT"});  // no rate on or before its date
    auto registry = registry::Registry::from_json(nlohmann::json::parse("{}"));
    ASSERT_TRUE(registry);
    auto book = ledger::book::Book::load(t.db(), *registry);
    ASSERT_TRUE(book) << book.error();
    auto got = interest_tax(t.db(), *book, 2025, Date(std::chrono::year(2025), std::chrono::June, std::chrono::day(15)));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->russian, dec("1000.50"));
    EXPECT_EQ(got->foreign, dec("2000.00"));
    EXPECT_EQ(got->exempt, dec("210000"));
    // In mid-June the year is still running, so its allowance may yet change.
    EXPECT_FALSE(got->exempt_final);
    auto outside = interest_tax(t.db(), *book, 40000, Date());
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "год вне диапазона");
}

}  // namespace
}  // namespace vornelok::tax
