#include "core/view/invest.hpp"

#include <gtest/gtest.h>

#include "core/testing/invest.hpp"

namespace vornelok::view::invest {
namespace {

using namespace testing::broker;

const Date kToday = ymd(2024, 1, 1);

// One bond held in two accounts, a bond without reference data, a dollar fund, unusual position
// rows and a sold bond's old position.
class InvestViews : public ::testing::Test {
protected:
    void SetUp() override {
        account(t_, "a1", "Брокер", "брокерский", ymd(2022, 1, 1));
        account(t_, "a2", "Брокер", "брокерский", ymd(2022, 2, 1));
        account(t_, "iis", "ИИС", "ИИС", ymd(2023, 3, 1));
        instrument(t_, "b1", "RU1", "Север 01");
        auto info = bond_info("b1", ymd(2024, 12, 1));
        info.rating = "АКРА A(RU)";
        info.sector = "energy";
        bond_data(t_, info, {coupon("b1", ymd(2023, 12, 1), "35"), coupon("b1", ymd(2024, 6, 1), "35"),
                             coupon("b1", ymd(2024, 12, 1), "35")});
        instrument(t_, "nobond", "RU2", "Без данных");
        instrument(t_, "fund", "FND", "Фонд", "etf");
        instrument(t_, "b3", "RU3", "Юг 01");
        bond_data(t_, bond_info("b3", ymd(2025, 6, 1)),
                  {coupon("b3", ymd(2024, 6, 1), "40"), coupon("b3", ymd(2024, 12, 1), "0")});
        portfolio(t_, "a1", ymd(2023, 6, 1), "1000", {position("b3", "3", std::nullopt)});
        portfolio(t_, "a1", ymd(2023, 12, 29), "5000",
                  {position("b1", "2", "950", "10", "940"), position("nobond", "1", "500"),
                   position("fund", "1", "100", std::nullopt, std::nullopt, "etf", "USD")});
        portfolio(t_, "a2", ymd(2023, 12, 30), "3000",
                  {position("b1", "1.000", "950.0000", "10"), position("odd", "1", "5", std::nullopt, std::nullopt, "Bond")});
        t_.exec("UPDATE invest_position SET quantity = 'abc', price = NULL WHERE instrument = 'odd'");
        operations(t_, {{"o1", "a1", "2023-06-01T09:00:00Z", "BUY", "-1880", "b1"},
                        {"o2", "a1", "2023-12-01T09:00:00Z", "COUPON", "70", "b1"},
                        {"o3", "a2", "2023-07-01T09:00:00Z", "BUY", "-900", "b1"},
                        {"o4", "a2", "2023-07-02T09:00:00Z", "BUY", "-5", "b1", "CANCELED"},
                        {"o5", "a1", "2023-05-01T09:00:00Z", "BUY", "-2800", "b3"}});
    }

    testing::TestDb t_;
};

std::vector<std::string> column(const Json& list, std::string_view a, std::string_view b) {
    std::vector<std::string> out;
    for (const auto& row : list) out.push_back(row[a].get<std::string>() + " " + row[b].dump());
    return out;
}

TEST_F(InvestViews, BondDetailOfTheLatestPosition) {
    auto d = bond_detail(t_.db(), "b1", kToday);
    ASSERT_TRUE(d) << d.error();
    Json j = *d;
    EXPECT_EQ(j["sector"], "energy");
    EXPECT_EQ(j["nominal"], "1000.00");
    EXPECT_EQ(j["coupons_per_year"], 2);
    // The latest day's position is a2's single bond; its hold covers a2 alone, the trades every account.
    EXPECT_EQ(column(j["flows"], "date", "amount"),
              (std::vector<std::string>{R"(2024-06-01 "35.00")", R"(2024-12-01 "35.00")", R"(2024-12-01 "1000.00")"}));
    EXPECT_EQ(j["flows"][2]["kind"], "погашение");
    EXPECT_EQ(j["hold"]["paid"], "900.00");
    EXPECT_EQ(j["value_clean"], "950.00");
    EXPECT_EQ(j["cost_clean"], nullptr);
    EXPECT_EQ(column(j["trades"], "day", "kind"),
              (std::vector<std::string>{R"(2023-12-01 "COUPON")", R"(2023-07-01 "BUY")", R"(2023-06-01 "BUY")"}));
    EXPECT_EQ(j["trades"][1].dump(), R"({"day":"2023-07-01","kind":"BUY","quantity":0,"price":null,"payment":"-900"})");
    EXPECT_EQ(j["coupons_received"], "70.00");
    ASSERT_FALSE(j["path"].empty());
    EXPECT_EQ(j["path"].front()["day"], "2024-01-01");
    EXPECT_EQ(j["path"].back().dump(), R"({"day":"2024-12-01","value":"1000.00"})");
}

TEST_F(InvestViews, BondDetailOfASoldBondWithoutAYield) {
    auto d = bond_detail(t_.db(), "b3", kToday);
    ASSERT_TRUE(d) << d.error();
    Json j = *d;
    EXPECT_EQ(j["flows"].size(), 3u);  // 40, 40 estimated, 1000 for three bonds
    EXPECT_EQ(j["flows"][1]["estimated"], true);
    EXPECT_EQ(j["flows"][2]["amount"], "3000.00");
    EXPECT_EQ(j["path"], Json::array());  // a price of nothing gives no yield
    EXPECT_EQ(j["hold"]["paid"], "2800.00");
    EXPECT_EQ(j["value_clean"], "0.00");
}

TEST_F(InvestViews, UnknownUidGivesTheEmptyDetail) {
    for (std::string uid : {"nothing", "x' OR 1=1 --"}) {
        auto d = bond_detail(t_.db(), uid, kToday);
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(Json(*d).dump(),
                  R"({"sector":"","nominal":null,"coupons_per_year":0,"subordinated":false,"qualified":false,)"
                  R"("flows":[],"trades":[],"coupons_received":"0.00","path":[],"hold":null,"value_clean":null,)"
                  R"("cost_clean":null})");
    }
}

}  // namespace
}  // namespace vornelok::view::invest
