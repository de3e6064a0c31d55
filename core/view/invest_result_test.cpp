/*
 * Checks the value history and the result rows from stored broker data to the finished text. The
 * tests write accounts, operations, daily values and rates to a test database, then call the same
 * functions that build the replies. Amounts are small enough to add by hand, and rows that must
 * not count, such as cancelled or unconvertible ones, lie among those that must.
 */
#include <gtest/gtest.h>

#include "core/store/invest_history.hpp"
#include "core/testing/db.hpp"
#include "core/view/invest_history.hpp"
#include "core/view/invest_result.hpp"

namespace vornelok::view {
namespace {

using testing::TestDb;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }
// Dereferences the parse result unchecked, so it is only for literals known to be valid numbers.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

class InvestResultViews : public ::testing::Test {
protected:
    // The assertion needs a void function and leaves only this helper, so the calling test runs on
    // after a failed save.
    void rows(const std::string& account, std::vector<store::invest_history::Row> list) {
        auto saved = store::invest_history::save_history(t.db(), account, list);
        ASSERT_TRUE(saved) << saved.error();
    }

    void value(const std::string& account, const std::string& day, const std::string& total,
               const std::string& currency = "RUB") {
        t.exec("INSERT INTO invest_value(account, day, total, currency, synced) VALUES ('" + account + "', '" + day +
               "', '" + total + "', '" + currency + "', '2025-01-01T00:00:00+00:00')");
    }

    // Reads the accounts anew on each call, so a test can change the database between two calls. A
    // failed result is reported and becomes an empty list.
    std::vector<invest_result::ResultView> results(Date today) {
        auto accounts = store::invest::accounts(t.db());
        EXPECT_TRUE(accounts) << accounts.error();
        auto got = invest_result::results(t.db(), *accounts, today);
        EXPECT_TRUE(got) << got.error();
        return got.value_or(std::vector<invest_result::ResultView>{});
    }

    TestDb t;
};

TEST_F(InvestResultViews, MergedSeriesStartsWithTheEarliestAccountAndFollowsNetDeposits) {
    t.broker_account("A", "брокерский", "Первый");
    t.broker_account("B", "ИИС", "Второй");
    // Has neither history rows nor operations and must leave the series unchanged.
    t.broker_account("C", "брокерский", "Пустой");
    rows("A", {{ymd(2022, 12, 30), dec("1000"), dec("0")},
               {ymd(2022, 12, 31), dec("500"), dec("510.25")},
               {ymd(2023, 1, 2), dec("400"), dec("600")}});
    rows("B", {{ymd(2023, 1, 1), dec("50"), dec("0")}, {ymd(2023, 1, 2), dec("20"), dec("30.5")}});
    t.broker_op({.account = "A", .day = "2022-12-30", .kind = "INPUT", .payment = "1000"});
    t.broker_op({.account = "B", .day = "2023-01-01", .kind = "INP_MULTI", .payment = "50"});
    t.broker_op({.account = "A", .day = "2023-01-02", .kind = "OUTPUT", .payment = "-100"});
    t.broker_op({.account = "A", .day = "2023-01-02", .kind = "INPUT", .payment = "70", .state = "CANCELED"});
    // No dollar rate is stored in this test, so these 9 dollars can't be counted as a deposit.
    t.broker_op({.account = "A", .day = "2023-01-02", .kind = "INPUT", .payment = "9", .currency = "USD"});
    t.broker_op({.account = "A", .day = "2022-12-31", .kind = "BUY", .payment = "-500"});

    auto points = invest_history::history(t.db());
    ASSERT_TRUE(points) << points.error();
    using P = invest_history::HistoryPoint;
    // On 1 January only B has a row, so A keeps its figures of the day before: cash 500 + 50,
    // securities 510.25. The purchase on 31 December leaves the deposits at 1000, and on 2 January
    // the withdrawal of 100 takes them from 1050 to 950.
    EXPECT_EQ(*points, (std::vector<P>{{"2022-12-30", "1000.00", "1000.00", "0.00", "1000.00"},
                                       {"2022-12-31", "1010.25", "500.00", "510.25", "1000.00"},
                                       {"2023-01-01", "1060.25", "550.00", "510.25", "1050.00"},
                                       {"2023-01-02", "1050.50", "420.00", "630.50", "950.00"}}));
    Json json = points->front();
    EXPECT_EQ(json.dump(), R"({"day":"2022-12-30","value":"1000.00","cash":"1000.00","securities":"0.00","invested":"1000.00"})");
}

TEST_F(InvestResultViews, ResultRowsPerAccountAndAllTogether) {
    t.broker_account("A", "брокерский", "Альфа");
    t.broker_account("B", "ИИС", "Бета");
    t.broker_account("C", "брокерский", "Без операций");
    // A value without operations. Its day is later than A's, so counting it would show both in the
    // total's value, 2099 instead of 1100, and in its day.
    value("C", "2024-12-31", "999");
    // Deposit 1000, value 1100, coupon 30, tax −4, fee −1.
    t.broker_op({.account = "A", .day = "2024-01-01", .kind = "INPUT", .payment = "1000"});
    t.broker_op({.account = "A", .day = "2024-03-01", .kind = "COUPON", .payment = "30"});
    t.broker_op({.account = "A", .day = "2024-03-01", .kind = "BOND_TAX", .payment = "-4"});
    t.broker_op({.account = "A", .day = "2024-03-02", .kind = "BROKER_FEE", .payment = "-1"});
    value("A", "2024-12-30", "1100");
    t.broker_op({.account = "B", .day = "2024-06-01", .kind = "INPUT", .payment = "500"});
    t.broker_op({.account = "B", .day = "2024-06-02", .kind = "BUY", .payment = "-500"});

    auto got = results(ymd(2025, 1, 1));
    ASSERT_EQ(got.size(), 3u);
    const auto& a = got[0];
    EXPECT_EQ(a.label, "Альфа");
    EXPECT_EQ(a.invested, "1000.00");
    EXPECT_EQ(a.value, "1100.00");
    EXPECT_EQ(a.coupons, "30.00");
    EXPECT_EQ(a.taxes, "-4.00");
    EXPECT_EQ(a.fees, "-1.00");
    // The value less the net deposit: 1100 − 1000. The price part is what remains after the cash
    // items: 100 − 30 + 4 + 1 = 75.
    EXPECT_EQ(a.total, "100.00");
    EXPECT_EQ(a.price, "75.00");
    EXPECT_DOUBLE_EQ(*a.total_pct, 10.0);
    ASSERT_TRUE(a.xirr);
    EXPECT_NEAR(*a.xirr, 9.97, 0.05);  // 10 % over 366 days
    EXPECT_EQ(a.since, "2024-01-01");
    EXPECT_EQ(a.day, "2024-12-30");
    // An account without a value counts zero and has no day.
    const auto& b = got[1];
    EXPECT_EQ(b.value, "0.00");
    EXPECT_EQ(b.total, "-500.00");
    EXPECT_EQ(b.day, std::nullopt);
    const auto& all = got[2];
    EXPECT_EQ(all.label, "Всего");
    // The purchase in B moves money inside the account and is no withdrawal, so 1000 + 500 stays
    // invested. The total is 1100 − 1500 = −400, and its day is A's, the only dated value counted.
    EXPECT_EQ(all.invested, "1500.00");
    EXPECT_EQ(all.value, "1100.00");
    EXPECT_EQ(all.total, "-400.00");
    EXPECT_EQ(all.since, "2024-01-01");
    EXPECT_EQ(all.day, "2024-12-30");
    Json json = b;
    // The loss of everything still has a percentage, −100, but no yearly return, which is written
    // as null, like the absent day.
    EXPECT_EQ(json.dump(), R"({"label":"Бета","invested":"500.00","withdrawn":"0.00","value":"0.00","coupons":"0.00",)"
                           R"("dividends":"0.00","taxes":"0.00","fees":"0.00","price":"-500.00","total":"-500.00",)"
                           R"("total_pct":-100.0,"xirr":null,"since":"2024-06-01","day":null})");
}

TEST_F(InvestResultViews, ResultRowsCountOtherCurrenciesAtTheDaysRate) {
    t.broker_account("A", "брокерский", "Долларовый");
    t.rate("USD", "2024-01-01", "90");
    t.rate("USD", "2024-12-30", "100");
    // There is no rate for 2 January, so the one of the day before applies: 10 × 90 = 900, and
    // with the 100 roubles below 1000 is invested.
    t.broker_op({.account = "A", .day = "2024-01-02", .kind = "INPUT", .payment = "10", .currency = "USD"});
    t.broker_op({.account = "A", .day = "2024-02-01", .kind = "INPUT", .payment = "100"});
    // No rate of this currency at all: left out, never taken as roubles.
    t.broker_op({.account = "A", .day = "2024-02-02", .kind = "DIVIDEND", .payment = "7", .currency = "HKD"});
    value("A", "2024-12-31", "12", "USD");
    auto got = results(ymd(2025, 1, 1));
    // One account with operations gives its own row and no "Всего".
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].invested, "1000.00");
    EXPECT_EQ(got[0].dividends, "0.00");
    // 12 dollars at the rate of 30 December, the latest one by the value's day.
    EXPECT_EQ(got[0].value, "1200.00");
    EXPECT_EQ(got[0].day, "2024-12-31");

    // Each call loads the rates afresh, so the second one finds none: only the rouble deposit is
    // left, and the value loses its day along with its amount.
    t.exec("DELETE FROM cbr_rate");
    got = results(ymd(2025, 1, 1));
    EXPECT_EQ(got[0].invested, "100.00");
    EXPECT_EQ(got[0].value, "0.00");
    EXPECT_EQ(got[0].day, std::nullopt);
}

}  // namespace
}  // namespace vornelok::view
