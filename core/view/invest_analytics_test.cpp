/*
 * Pins what the investment views reply: bond facts, the portfolio summary with its months and
 * years, hold figures with risk by issuer, and structure groups. The bond tests go through a test
 * database filled in SetUp, while the hold and structure tests build their inputs in memory. Many
 * checks compare dumped JSON, so key order, two-decimal money and nulls are part of what must stay
 * the same.
 */
#include "core/view/invest_analytics.hpp"

#include <gtest/gtest.h>

#include "core/testing/invest.hpp"
#include "core/view/invest_hold.hpp"
#include "core/view/invest_result.hpp"

namespace vornelok::view {
namespace {

using namespace testing::broker;
using invest::analytics::flows::Flow;
using invest::analytics::flows::Kind;
using invest::analytics::hold::Hold;
using invest::analytics::structure::Item;

const Date kToday = ymd(2024, 1, 1);

class InvestBondViews : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object, and so a new t_, for every TEST_F and runs this
    // first.
    void SetUp() override {
        instrument(t_, "b1", "RU1", "Север 01");
        auto info = bond_info("b1", ymd(2024, 12, 1));
        info.call_date = ymd(2023, 6, 1);  // passed: no call date sent
        info.rating = "АКРА AA(RU)";
        info.risk = "средний";
        bond_data(t_, info, {coupon("b1", ymd(2023, 12, 1), "35"), coupon("b1", ymd(2024, 6, 1), "35"),
                             coupon("b1", ymd(2024, 12, 1), "35")});
        // Has an instrument row but no bond data, so bond_facts must succeed with an empty
        // optional rather than fail.
        instrument(t_, "b2", "RU2", "Без данных");
    }
    testing::TestDb t_;
};

TEST_F(InvestBondViews, FactsOfAStoredBondOnly) {
    auto none = invest_analytics::bond_facts(t_.db(), "b2", dec("1"), dec("1000"), Decimal(), std::nullopt, kToday);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, std::nullopt);

    auto facts = invest_analytics::bond_facts(t_.db(), "b1", dec("2"), dec("950"), dec("10"), dec("940"), kToday);
    ASSERT_TRUE(facts) << facts.error();
    ASSERT_TRUE(*facts);
    Json j = **facts;
    EXPECT_EQ(j["coupon_rate"], 7.0);
    EXPECT_NEAR(j["ytm"].get<double>(), 12.796025838208525, 1e-7);
    // Amounts cover the whole position of 2 bonds: the next coupon is 2 × 35 = 70.00 and the
    // year's two make 140.00. With 1000 a bond back at maturity, potential is 140 + 2000 − 2 ×
    // (950 + 10) = 220.00. The net figure is 33.80 lower, which is 13% of the 140 in coupons plus
    // the gain of 2 × (1000 − 940).
    EXPECT_EQ(j.dump().substr(j.dump().find("\"next_coupon\"")),
              R"j("next_coupon":"2024-06-01","next_coupon_amount":"70.00","call_date":null,"rating":"АКРА AA(RU)",)j"
              R"("risk":"средний","floating":false,"amortization":false,"estimated":false,"coupons_year":"140.00",)"
              R"("potential":"220.00","potential_net":"186.20"})");
    // Holds only while Json keeps insertion order; sorted keys would put amortization first.
    EXPECT_EQ(j.begin().key(), "coupon_rate");
    EXPECT_EQ(j["ytc"], nullptr);
    // The metrics are not sent, so they are read from the struct: two coming coupons and the
    // redemption, without the passed 2023 coupon.
    EXPECT_EQ((*facts)->metrics.flows.size(), 3u);
}

invest_analytics::Metrics flows_of(std::vector<Flow> flows, std::string_view coupons_year = "0") {
    invest_analytics::Metrics m;
    m.flows = std::move(flows);
    m.coupons_year = dec(coupons_year);
    return m;
}

TEST_F(InvestBondViews, SummaryMonthsAndYears) {
    auto empty = invest_analytics::analytics(t_.db(), {}, kToday);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->summary, std::nullopt);
    ASSERT_EQ(empty->months.size(), 24u);
    EXPECT_EQ(Json(empty->months.front()).dump(), R"({"month":"2024-01","coupons":"0.00","principal":"0.00"})");
    EXPECT_EQ(empty->months.back().month, "2025-12");
    EXPECT_TRUE(empty->years.empty());

    t_.key_rate("2023-12", "16.00");
    auto m = flows_of({{dec("1.50"), ymd(2024, 3, 5), Kind::coupon, false},
                       {dec("1000"), ymd(2026, 2, 1), Kind::redemption, false}},  // 25 months ahead
                      "1.50");
    m.estimated = true;
    auto block = invest_analytics::analytics(t_.db(), {{dec("990.005"), m}}, kToday);
    ASSERT_TRUE(block) << block.error();
    ASSERT_TRUE(block->summary);
    Json s = *block->summary;
    // 990.005 is an exact half and goes to the even kopeck; rounding halves up would print 990.01.
    EXPECT_EQ(s["bonds_value"], "990.00");
    EXPECT_EQ(s["key_rate"], 16.0);
    EXPECT_EQ(s["inflation"], 0.0);
    EXPECT_EQ(s["macro_month"], "2023-12");
    EXPECT_EQ(s["coupons_year_net"], "1.30");  // 1.305, halves to even
    EXPECT_EQ(s["horizon"], "2026-02-01");
    EXPECT_EQ(s["estimated"], true);
    // Index 2 is March, counted from January 2024. The redemption would be index 25, past the last
    // index of 23, so no month shows principal.
    EXPECT_EQ(block->months[2].coupons, "1.50");
    for (const auto& month : block->months) EXPECT_EQ(month.principal, "0.00");
    // Only years with a flow are listed: 2024 has the coupon, 2026 the redemption, and 2025 is
    // left out.
    ASSERT_EQ(block->years.size(), 2u);
    EXPECT_EQ(Json(block->years[1]).dump(), R"({"month":"2026","coupons":"0.00","principal":"1000.00"})");

    // Kept last because the table is gone afterwards; the summary must still come, with its macro
    // figures null.
    t_.exec("DROP TABLE cbr_macro");
    auto no_macro = invest_analytics::analytics(t_.db(), {{dec("990"), m}}, kToday);
    ASSERT_TRUE(no_macro) << no_macro.error();
    EXPECT_EQ(Json(*no_macro->summary)["key_rate"], nullptr);
    EXPECT_EQ(Json(*no_macro->summary)["macro_month"], nullptr);
}

// Derives total and at_risk from the three amounts, with at_risk stopping at zero once received
// covers paid. No flows are set, and the views below send a null xirr.
Hold hold_of(std::string_view paid, std::string_view received, std::string_view to_come) {
    Hold h;
    h.paid = dec(paid);
    h.received = dec(received);
    h.to_come = dec(to_come);
    h.total = h.received + h.to_come - h.paid;
    h.at_risk = std::max(h.paid - h.received, Decimal());
    return h;
}

TEST(InvestHoldViews, HoldSummaryAndRisk) {
    auto one = hold_of("1900", "70", "2070");
    auto view = invest_hold::hold_view(one, dec("1920"));
    ASSERT_TRUE(view);
    EXPECT_EQ(Json(*view).dump(),
              R"({"paid":"1900.00","received":"70.00","to_come":"2070.00","total":"240.00","sell_now":"90.00",)"
              R"("xirr":null,"at_risk":"1830.00"})");

    EXPECT_EQ(*invest_hold::summary({}), std::nullopt);
    auto sum = invest_hold::summary({{one, dec("1920")}, {hold_of("1000", "0", "1100"), dec("1010")}});
    ASSERT_TRUE(sum && *sum);
    EXPECT_EQ(Json(**sum).dump(), R"({"paid":"2900.00","received":"70.00","to_come":"3170.00","total":"340.00",)"
                                  R"("sell_now":"100.00","xirr":null})");

    auto item = [](std::string name, std::string ticker, std::string_view value, std::string rating = "") {
        return Item{std::move(name), std::move(ticker), "bond", std::move(rating), "", dec(value), std::nullopt, false};
    };
    // The values add up to 10000, so the two Север bonds with 4000 make 40%. Their at_risk is 500
    // + 200 = 700, and BBB comes from the first of them. Альфа and Юг tie at 100 and stay in label
    // order, while the state row comes last despite its 9000.
    auto rows = invest_hold::risk({{item("ОФЗ 26238", "SU26238", "5000", "AAA"), hold_of("9000", "0", "0")},
                                   {item("Юг 01", "RU1", "1000", "A"), hold_of("100", "0", "0")},
                                   {item("Север 01", "RU2", "2000", "BBB"), hold_of("500", "0", "10")},
                                   {item("Север 02", "RU3", "2000", "AA"), hold_of("200", "0", "20")},
                                   {item("Альфа 01", "RU4", "0"), hold_of("100", "0", "0")}});
    ASSERT_TRUE(rows) << rows.error();
    std::vector<std::string> order;
    for (const auto& r : *rows) order.push_back(r.issuer + " " + r.at_risk);
    EXPECT_EQ(order, (std::vector<std::string>{"Север 700.00", "Альфа 100.00", "Юг 100.00", "Минфин (ОФЗ) 9000.00"}));
    EXPECT_EQ(Json(rows->front()).dump(), R"({"issuer":"Север","state":false,"value":"4000.00","share":40.0,)"
                                          R"("at_risk":"700.00","to_come":"30.00","rating":"BBB","risk":""})");
    EXPECT_TRUE(rows->back().state);
}

TEST(InvestResultStructure, OnlyGroupsWithShares) {
    auto none = invest_result::structure({}, kToday);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->groups.empty());
    auto shares = invest_result::structure(
        {Item{"Акция", "A", "share", "", "", dec("300"), std::nullopt, false},
         Item{"Фонд", "F", "etf", "", "", dec("100.005"), std::nullopt, false}},
        kToday);
    ASSERT_TRUE(shares);
    ASSERT_EQ(shares->groups.size(), 2u);
    EXPECT_TRUE(Json(shares->groups[0]).dump().starts_with(
        R"({"title":"Класс","bonds":false,"items":[{"label":"Акции","value":"300.00","share":)"));
    EXPECT_EQ(shares->groups[0].items[1].value, "100.00");
}

}  // namespace
}  // namespace vornelok::view
