/*
 * Checks the pay-period and payout-distribution views against a small test database by comparing
 * their JSON with expected values. The fixture seeds two accounts, two salary operations and a
 * party without a pay schedule; a test that needs a schedule adds it with an UPDATE before asking
 * for a view. The book is loaded anew for each view call, so it reflects whatever the test has
 * written by then. "Today" is passed in as an argument.
 */
#include "core/view/distribution.hpp"

#include <gtest/gtest.h>

#include "core/registry.hpp"
#include "core/store/budget.hpp"
#include "core/testing/db.hpp"
#include "core/view/pay_periods.hpp"

namespace vornelok::view {
namespace {

using testing::TestDb;

// The parse result is dereferenced unchecked, so pass only literals that are valid year-month-day
// dates.
Date day(const char* text) { return *date::parse_ymd(text); }

// Salary from "Ромашка" on 5 and 20 March 2025 to the card, the party known as a salary payer.
class BudgetViews : public ::testing::Test {
protected:
    // The party is inserted with a label alone, so distribute and pay_days keep their column
    // defaults; the tests "without a source" rely on that.
    BudgetViews() {
        t.account("sber/card", "Зарплатная");
        t.account("tbank/card", "Кредитка");
        t.statement("tbank/card", "tbank/card", "2025-03-01", "2025-03-24", "0.00", "0.00");
        t.op({.folder = "sber/card", .date = "2025-03-05", .amount = "100000.00", .description = "Зарплата ООО Ромашка"});
        // The payer is in capitals here but in mixed case in the alias inside book(). The tests
        // still expect a period starting on the 20th, so this row must be recognised as salary
        // too.
        t.op({.folder = "sber/card", .date = "2025-03-20", .amount = "50000.00", .description = "Аванс ООО РОМАШКА"});
        t.exec("INSERT INTO party (label) VALUES ('Ромашка')");
    }

    ledger::book::Book book() {
        // The label must stay spelt as in the party row above and in the UPDATE statements of the
        // tests.
        auto registry = registry::Registry::from_json(nlohmann::json::parse(
            R"({"parties": [{"label": "Ромашка", "category": "Зарплата", "aliases": ["ООО Ромашка"]}]})"));
        // EXPECT_ rather than ASSERT_, because the ASSERT_ macros of gtest need a function that
        // returns void.
        EXPECT_TRUE(registry) << registry.error();
        auto loaded = ledger::book::Book::load(t.db(), *registry);
        EXPECT_TRUE(loaded) << loaded.error();
        return std::move(*loaded);
    }

    std::string periods() {
        auto got = pay_periods::pay_periods(t.db(), book(), day("2025-03-25"));
        EXPECT_TRUE(got) << got.error();
        return pay_periods::to_json(*got).dump();
    }

    TestDb t;
};

// Without a schedule the operation dates open the periods. Each period ends the day before the
// next one, so 5 March runs to the 19th, and the last ends today, the 25th.
TEST_F(BudgetViews, PayPeriodsFromSalaryOperationsWithoutASource) {
    EXPECT_EQ(periods(), R"([{"start":"2025-03-05","end":"2025-03-19","source":"","nominal":null},)"
                         R"({"start":"2025-03-20","end":"2025-03-25","source":"","nominal":null}])");
}

TEST_F(BudgetViews, PayPeriodsOfASourceEndBeforeTheNextPayday) {
    // With a known source the last period runs past today, up to the day before the next payday,
    // and nominal carries the scheduled day.
    t.exec("UPDATE party SET distribute = 1, pay_days = '5,20' WHERE label = 'Ромашка'");
    // the next payday, Saturday 5 April, moves to Friday the 4th
    EXPECT_EQ(periods(), R"([{"start":"2025-03-05","end":"2025-03-19","source":"Ромашка","nominal":"2025-03-05"},)"
                         R"({"start":"2025-03-20","end":"2025-04-03","source":"Ромашка","nominal":"2025-03-20"}])");
}

TEST_F(BudgetViews, DistributionPlansTheNextPayoutAndTheRunningPeriod) {
    t.exec("UPDATE party SET distribute = 1, pay_days = '5,20' WHERE label = 'Ромашка'");
    // All three edits are applied as of 1 March, before both paydays, so they hold for both
    // payouts and come back with "since" equal to that day.
    for (const char* edit : {R"({"kind":"account","account":"sber/card","role":"income","amount":"1000","payouts":"all"})",
                             R"({"kind":"account","account":"tbank/card","role":"expense","mode":"fixed","amount":"20000","payouts":"all"})",
                             R"({"kind":"item","name":"Кружок","amount":"3000","payout":"25"})"}) {
        auto change = store::budget::read_edit(nlohmann::json::parse(edit));
        ASSERT_TRUE(change) << change.error();
        ASSERT_TRUE(store::budget::apply(t.db(), *change, day("2025-03-01")));
    }
    auto got = distribution::distribution(t.db(), book(), day("2025-03-25"));
    ASSERT_TRUE(got) << got.error();
    // ordered_json keeps insertion order, so the dump() comparisons below fix the order of the
    // keys as well as the values.
    nlohmann::ordered_json reply = distribution::to_json(*got);
    EXPECT_EQ(reply["today"], "2025-03-25");
    EXPECT_EQ(reply["next"]["day"], "2025-04-04");
    EXPECT_EQ(reply["next"]["nominal"], "2025-04-05");
    EXPECT_EQ(reply["next"]["salary"], "100000.00");  // the payout of an earlier 5th
    EXPECT_EQ(reply["next"]["salary_estimated"], true);
    EXPECT_EQ(reply["next"]["fact_to"], nullptr);
    // Payouts come newest first. The one of 20 March is still running, so its facts reach only up
    // to today and it doubles as "current".
    ASSERT_EQ(reply["payouts"].size(), 2u);
    EXPECT_EQ(reply["payouts"][0]["day"], "2025-03-20");
    EXPECT_EQ(reply["payouts"][0]["fact_to"], "2025-03-25");
    EXPECT_EQ(reply["payouts"][1]["day"], "2025-03-05");
    EXPECT_EQ(reply["current"], reply["payouts"][0]);
    // The balance before is taken on 19 March, the eve of the payout. With a fact of 0.00 the
    // whole plan of 20000.00 remains and the line is pending.
    const auto& expense = reply["current"]["lines"][0];
    EXPECT_EQ(expense.dump(), R"({"kind":"expense","name":"Кредитка","account":"tbank/card","mode":"fixed",)"
                              R"("amount":"20000.00","before":"0.00","before_on":"2025-03-19","plan":"20000.00",)"
                              R"("fact":"0.00","after":"20000.00","status":"pending","remaining":"20000.00"})");
    EXPECT_EQ(reply["current"]["lines"][1]["name"], "Кружок");  // paid on the 25th, within the period
    EXPECT_EQ(reply["accounts"].dump(),
              R"([{"account":"sber/card","name":"Зарплатная","currency":"RUB","role":"income","mode":null,)"
              R"("amount":"1000.00","payouts":"all","since":"2025-03-01"},)"
              R"({"account":"tbank/card","name":"Кредитка","currency":"RUB","role":"expense","mode":"fixed",)"
              R"("amount":"20000.00","payouts":"all","since":"2025-03-01"}])");
    EXPECT_EQ(reply["items"].dump(), R"([{"name":"Кружок","amount":"3000.00","payout":"25","account":null,"since":"2025-03-01"}])");
    EXPECT_EQ(reply["sources"][0]["label"], "Ромашка");
    EXPECT_EQ(reply["sources"][0]["days"].dump(), "[5,20]");
}

// Salary operations exist here too, yet without a source there are no payouts and no salary
// estimate, and the next day falls back to today. Accounts are still listed, with the role "none".
TEST_F(BudgetViews, DistributionWithoutASource) {
    auto got = distribution::distribution(t.db(), book(), day("2025-03-25"));
    ASSERT_TRUE(got) << got.error();
    nlohmann::ordered_json reply = distribution::to_json(*got);
    EXPECT_EQ(reply["current"], nullptr);
    EXPECT_EQ(reply["payouts"].size(), 0u);
    EXPECT_EQ(reply["next"]["day"], "2025-03-25");
    EXPECT_EQ(reply["next"]["source"], nullptr);
    EXPECT_EQ(reply["next"]["salary"], nullptr);
    EXPECT_EQ(reply["sources"].size(), 0u);
    EXPECT_EQ(reply["accounts"][0]["role"], "none");
    EXPECT_EQ(reply["accounts"][0]["since"], nullptr);
}

}  // namespace
}  // namespace vornelok::view
