/*
 * Checks `year_tax` against literal figures computed by hand, on rows put into a migrated
 * temporary database. The fixture loads a book from that database and passes both to `year_tax`,
 * so a test inserts its rows first and asks afterwards. One test follows a year still in progress
 * through income, taxes, due dates and notes; the other puts equal rows into two past years, so
 * that differences come from each year's rules.
 */
#include "core/tax/year.hpp"

#include <gtest/gtest.h>

#include "core/ledger/book.hpp"
#include "core/registry.hpp"
#include "core/testing/tax_year.hpp"

namespace vornelok::tax::year {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d); }

class TaxYear : public ::testing::Test {
protected:
    // Loads the book anew on each call, so rows inserted since the previous call count. The result
    // owns its strings and lists and outlives the book.
    Result<YearTax> year_tax_of(int year, Date today) {
        auto registry = registry::Registry::from_json(nlohmann::json::parse("{}"));
        EXPECT_TRUE(registry);
        auto book = ledger::book::Book::load(t_.db(), *registry);
        EXPECT_TRUE(book) << book.error();
        return year_tax(t_.db(), *book, year, today);
    }

    testing::TestDb t_;
};

TEST_F(TaxYear, EveryFigureOfAYearInProgress) {
    testing::tax_year_2025(t_);
    auto got = year_tax_of(2025, ymd(2025, 6, 15));
    ASSERT_TRUE(got) << got.error();
    const auto& y = *got;
    EXPECT_EQ(y.year, 2025);
    // Today is 15 June, yet the statement facts end with May; the first note below gives both
    // dates.
    EXPECT_EQ(y.as_of, ymd(2025, 5, 31));
    EXPECT_EQ(y.salary_net, Decimal(870'000));
    EXPECT_EQ(y.salary_gross, Decimal(1'000'000));
    EXPECT_EQ(y.salary_tax, Decimal(130'000));
    EXPECT_EQ(y.salary_rate, 13);
    EXPECT_EQ(y.foreign_interest, Decimal(2'000));
    EXPECT_EQ(y.foreign_tax, Decimal(260));
    EXPECT_EQ(y.russian_interest, Decimal(250'000));
    EXPECT_EQ(y.exempt, Decimal(210'000));
    // 250,000 of interest less the 210,000 allowance leaves 40,000, and 13 % of that is the 5,200
    // expected below.
    EXPECT_EQ(y.interest_base, Decimal(40'000));
    EXPECT_EQ(y.coupons, Decimal(10'000));
    EXPECT_EQ(y.dividends, Decimal(5'000));
    EXPECT_EQ(y.broker_withheld, Decimal(1'200));
    EXPECT_EQ(y.interest_tax, Decimal(5'200));
    EXPECT_EQ(y.invest_rate, 13);
    EXPECT_EQ(y.iis_coupons, Decimal(3'000));
    EXPECT_EQ(y.iis_contributed, Decimal(500'000));
    // 52,000 is 13 % of 400,000, not of the whole 500,000 contributed.
    EXPECT_EQ(y.iis_refund, Decimal(52'000));
    // 130,000 + 260 + 5,200 + 1,200: the tax withheld by the broker is included, the refund is not
    // subtracted.
    EXPECT_EQ(y.total, Decimal(136'660));
    ASSERT_EQ(y.self_pay.size(), 2u);
    EXPECT_EQ(y.self_pay[0].how, "3-НДФЛ до 30 апреля 2026");
    EXPECT_EQ(y.self_pay[0].due, ymd(2026, 7, 15));
    EXPECT_EQ(y.self_pay[1].due, ymd(2026, 12, 1));
    ASSERT_TRUE(y.forecast);
    EXPECT_EQ(y.forecast->sample_month, ymd(2025, 5, 1));
    ASSERT_EQ(y.notes.size(), 6u);
    EXPECT_TRUE(y.notes[0].starts_with("Факт с 1 января: выписки банков по 31.05.2025, операции брокера по 15.06.2025; "))
        << y.notes[0];
}

TEST_F(TaxYear, YearsWithoutAnAllowanceAndOlderScales) {
    t_.account("sber/karta", "Карта", "sber");
    t_.account("sber/vklad", "Вклад", "sber");
    t_.category_rule("salary", "ООО РОМАШКА");
    // 3,132,000 is 87 % of 3,600,000, a gross below the 5,000,000 bound of both years.
    for (auto day : {"2022-03-10", "2024-03-10"}) {
        t_.op({.folder = "sber/karta", .date = day, .amount = "3132000.00", .description = "Зарплата ООО Ромашка"});
        t_.op({.folder = "sber/vklad", .date = day, .amount = "300000.00", .kind = "interest"});
    }
    auto old = year_tax_of(2022, ymd(2025, 6, 15));
    ASSERT_TRUE(old) << old.error();
    EXPECT_FALSE(old->exempt);
    EXPECT_FALSE(old->interest_base);
    EXPECT_FALSE(old->interest_tax);
    EXPECT_TRUE(old->self_pay.empty());
    EXPECT_EQ(old->salary_gross, Decimal(3'600'000));  // 5,000,000 → 13 %, then 15 %
    EXPECT_EQ(old->salary_rate, 13);
    EXPECT_FALSE(old->forecast);
    // The index pins the order of the notes as well as the text.
    EXPECT_EQ(old->notes[2], "Необлагаемая сумма процентов за 2022 не задана — налог с процентов РФ не посчитан.");

    auto y2024 = year_tax_of(2024, ymd(2025, 6, 15));
    ASSERT_TRUE(y2024) << y2024.error();
    EXPECT_EQ(y2024->exempt, Decimal(210'000));  // no stored key rates: 21 % in force from 1 November
    EXPECT_EQ(y2024->interest_base, Decimal(90'000));
    EXPECT_EQ(y2024->interest_tax, Decimal(11'700));
    // With a bound at 2,400,000 and 15 % above it, the same net would give about 3,628,235, so
    // this catches a later scale applied to 2024.
    EXPECT_EQ(y2024->salary_gross, Decimal(3'600'000));
    EXPECT_EQ(y2024->salary_tax, Decimal(468'000));
    EXPECT_EQ(y2024->notes.back(), "Налог с процентов РФ — по уведомлению ФНС, уплата до 1 декабря 2025.");

    auto outside = year_tax_of(40000, ymd(2025, 6, 15));
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "год вне диапазона");
}

}  // namespace
}  // namespace vornelok::tax::year
