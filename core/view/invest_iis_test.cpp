/*
 * Checks the yearly salary sum and the account views against one seeded tax year in a test
 * database. The fixture stores accounts that must be listed beside ones that must not; a test may
 * add or damage rows before it calls `views()`, which loads the ledger book anew. No growth rate
 * is passed there, so the projected amounts are plain sums that can be followed by hand.
 */
#include "core/view/invest_iis.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/testing/invest.hpp"
#include "core/testing/tax_year.hpp"

namespace vornelok::view::invest_iis {
namespace {

using namespace testing::broker;

const Date kToday = ymd(2025, 5, 31);

// The 2025 tax year (net salary 870000 to the end of May, 174000 in 2024), its undated ИИС left
// unlisted, and ИИС accounts of our own.
class InvestIis : public ::testing::Test {
protected:
    void SetUp() override {
        testing::tax_year_2025(t_);
        account(t_, "new", "Новый", "ИИС", ymd(2024, 3, 1));
        account(t_, "old", "Старый", "ИИС", ymd(2023, 6, 1));
        // Closed before `kToday`, so it must stay out of the list; "plain" stays out by its kind.
        account(t_, "shut", "Закрытый", "ИИС", ymd(2024, 1, 10), ymd(2025, 1, 10));
        account(t_, "plain", "Брокерский", "брокерский", ymd(2024, 1, 10));
        // Of the 2025 rows only n2 counts: n3 is cancelled and n4 is in dollars, so the year's
        // contribution is 100000, not 107500.
        operations(t_, {{"n1", "new", "2024-03-05T09:00:00Z", "INPUT", "400000"},
                        {"n2", "new", "2025-02-01T09:00:00Z", "INPUT", "100000"},
                        {"n3", "new", "2025-02-02T09:00:00Z", "INPUT", "7000", std::nullopt, "CANCELED"},
                        {"n4", "new", "2025-02-03T09:00:00Z", "INPUT", "500", std::nullopt, "EXECUTED", 0,
                         std::nullopt, "USD"}});
    }

    Result<std::vector<IisView>> views() {
        auto book = testing::load_book(t_);
        return iis_views(t_.db(), book, kToday, std::nullopt);
    }

    // Points into `list`, which must outlive the result; null when no view has that name.
    const IisView* find(const std::vector<IisView>& list, std::string_view name) {
        for (const auto& v : list)
            if (v.account == name) return &v;
        return nullptr;
    }

    testing::TestDb t_;
};

TEST_F(InvestIis, SalaryOfAYearFromTheLedger) {
    auto book = testing::load_book(t_);
    EXPECT_EQ(salary(t_.db(), book, 2025, kToday), Result<Decimal>(dec("870000")));
    EXPECT_EQ(salary(t_.db(), book, 2024, kToday), Result<Decimal>(dec("174000")));
    // A day inside the year cuts the sum short: two months of 174000 by 28 February.
    EXPECT_EQ(salary(t_.db(), book, 2025, ymd(2025, 2, 28)), Result<Decimal>(dec("348000")));
}

TEST_F(InvestIis, OpenDatedAccountsWithTheirTerm) {
    auto list = views();
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    const IisView* old = find(*list, "Старый");
    ASSERT_TRUE(old);
    // The gross is 870000 / 0.87 = 1000000, and with the whole cap unused 13 % of 400000 gives
    // 52000 more. Comparing the full text also pins the order of the keys.
    EXPECT_EQ(Json(*old).dump(),
              R"({"account":"Старый","opened":"2023-06-01","year":2025,"contributed":"0.00","base":"400000.00",)"
              R"("left":"400000.00","refund":"0.00","refund_more":"52000.00","gross":"1000000.00",)"
              R"("exempt_from":null,"term":null,"full_term":null})");
    const IisView* fresh = find(*list, "Новый");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->contributed, "100000.00");
    EXPECT_EQ(fresh->left, "300000.00");
    EXPECT_EQ(fresh->refund, "13000.00");
    EXPECT_EQ(fresh->refund_more, "39000.00");
    EXPECT_EQ(fresh->exempt_from, "2029-03-01");
    EXPECT_EQ(fresh->term, 5);
    EXPECT_EQ(fresh->full_term, std::nullopt);  // no portfolio value yet
}

TEST_F(InvestIis, ProjectionWhileTheTermRuns) {
    portfolio(t_, "new", ymd(2025, 5, 30), "520000", {});
    auto list = views();
    ASSERT_TRUE(list) << list.error();
    const IisView* fresh = find(*list, "Новый");
    ASSERT_TRUE(fresh && fresh->full_term);
    // Refunds: 2024 at its own scale on the gross of 174000 net (200000 → 26000), 2025 13000.
    Json term = *fresh->full_term;
    EXPECT_EQ(term.dump().substr(0, term.dump().find(R"(,"as_is")")),
              R"({"end":"2029-03-01","rate":null,"value_now":"520000.00")");
    // 400000 + 100000 paid in; without growth today's 520000 is also the end value, which leaves
    // 20000 of income.
    EXPECT_EQ(term["as_is"]["contributed"], "500000.00");
    EXPECT_EQ(term["as_is"]["refunds"], "39000.00");
    EXPECT_EQ(term["as_is"]["value_end"], "520000.00");
    EXPECT_EQ(term["as_is"]["income"], "20000.00");
    // The cap filled every year: 500000 so far, 300000 left in 2025 and 400000 for each of 2026 to
    // 2028. Refunds are 26000 + 4 × 52000, and the end value is 520000 + 1500000.
    EXPECT_EQ(term["full"]["contributed"], "2000000.00");
    EXPECT_EQ(term["full"]["refunds"], "234000.00");
    EXPECT_EQ(term["full"]["value_end"], "2020000.00");
    // Equals the 39000 of refunds plus 13 % of the 20000 income.
    EXPECT_EQ(term["early_cost"], "41600.00");
    EXPECT_TRUE(fresh->full_term->as_is.xirr_with);
}

TEST_F(InvestIis, BadOpeningDateEndsTheList) {
    // 30 February can be stored as text but is no date; one such row fails the whole call instead
    // of dropping its account.
    t_.exec("UPDATE invest_account SET opened = '2024-02-30' WHERE id = 'old'");
    auto list = views();
    ASSERT_FALSE(list);
    EXPECT_TRUE(list.error().starts_with("не дата ")) << list.error();
}

TEST(InvestIisEmpty, NoOpenAccountNoSalaryRead) {
    testing::TestDb t;
    auto book = testing::load_book(t);
    auto list = iis_views(t.db(), book, kToday, 10.0);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace vornelok::view::invest_iis
