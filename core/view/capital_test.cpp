/*
 * Checks the capital curve through capital() alone: how many days it samples, how a point is
 * priced and marked, and how it fails. The sampling cases use a book without accounts, since the
 * days depend on nothing but the period. The others store statements, snapshots and rates by hand,
 * so that each sum can be worked out on paper.
 */
#include "core/view/capital.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"

namespace vornelok::view::capital {
namespace {

using testing::TestDb;
using testing::day;

TEST(Capital, SamplesAboutOneHundredFiftyPointsAndTheEndDay) {
    TestDb t;
    auto book = testing::load_book(t);
    struct Case {
        const char* start;
        const char* end;
        std::size_t points;
        const char* last;
    };
    // For 150 days the step is (150 + 150) / 150 = 2, giving 75 days and the end day. For 300 it
    // is 3, giving 100 and the end day. A reversed period gives no points.
    for (auto [start, end, points, last] : std::initializer_list<Case>{
             {"2024-01-01", "2024-01-01", 1, "2024-01-01"},
             {"2024-01-01", "2024-01-11", 11, "2024-01-11"},
             {"2024-01-01", "2024-05-30", 76, "2024-05-30"},  // 150 days: every other day
             {"2024-01-01", "2024-10-27", 101, "2024-10-27"},  // 300 days: every third day
             {"2024-01-02", "2024-01-01", 0, ""},
         }) {
        auto got = capital(t.db(), book, day(start), day(end));
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->size(), points) << start << ".." << end;
        // An empty curve has no last point to look at.
        if (points) {
            EXPECT_EQ(got->back().day, last);
        }
    }
}

TEST(Capital, PricesEachAccountAndNamesTheMissing) {
    TestDb t;
    t.account("a-usd", "Доллары");
    t.account("b-rub", "Рубли");
    t.account("c-cash", "Касса");
    t.statement("a-usd", "u", "2024-03-01", "2024-03-31", "10.00", "10.00", "USD");
    t.statement("b-rub", "r", "2024-03-01", "2024-03-31", "500.00", "500.00");
    // The April statement brings the account into the curve, while its March balance comes from
    // the snapshots below. No statement covers the days between them, so those are unknown.
    t.statement("c-cash", "c", "2024-04-01", "2024-04-30", "1500.00", "1500.00");
    t.snapshot("c-cash", "2024-03-01", "1000.00");
    t.snapshot("c-cash", "2024-03-11", "1500.00");
    // On 4 March there is no dollar rate yet, so that account is missing and the total is 500.00 +
    // 1000.00. A day later 10.00 * 90.5 = 905.00 joins it, making 2405.00.
    t.rate("USD", "2024-03-05", "90.5");
    auto got = capital(t.db(), testing::load_book(t), day("2024-03-04"), day("2024-03-11"));
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 8u);
    EXPECT_EQ(Json((*got)[0]).dump(),
              R"({"day":"2024-03-04","rub":"1500.00","missing":["Доллары"],"unknown":true,)"
              R"("by_currency":[{"currency":"RUB","amount":"1500.00","rub":"1500.00"}]})");
    EXPECT_EQ(Json((*got)[1]).dump(),
              R"({"day":"2024-03-05","rub":"2405.00","missing":[],"unknown":true,"by_currency":[)"
              R"({"currency":"RUB","amount":"1500.00","rub":"1500.00"},{"currency":"USD","amount":"10.00","rub":"905.00"}]})");
    // The last day is that of the second snapshot, where the balance is known again.
    EXPECT_FALSE(got->back().unknown);
}

// A stored rate within its column's domain whose product with a balance leaves the decimal's
// range ends the curve with the overflow's text.
TEST(Capital, AnOverflowingStoredRateEndsTheCurve) {
    for (const char* rate : {"99999999999999999.99999999999999999999", "999999999999999999.9999999999999999999"}) {
        SCOPED_TRACE(rate);
        TestDb t;
        t.account("a-usd", "Доллары");
        t.account("b-eur", "Евро");
        t.statement("a-usd", "u", "2024-03-01", "2024-03-31", "10.00", "10.00", "USD");
        t.statement("b-eur", "e", "2024-03-01", "2024-03-31", "10.00", "10.00", "EUR");
        t.rate("USD", "2024-03-05", rate);
        t.rate("EUR", "2024-03-05", rate);
        // The rates begin on 5 March, so the first day can still be priced without these accounts.
        // The overflow on the next day must fail the whole call, not return a shorter curve.
        auto got = capital(t.db(), testing::load_book(t), day("2024-03-04"), day("2024-03-11"));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "число слишком велико");
    }
}

}  // namespace
}  // namespace vornelok::view::capital
