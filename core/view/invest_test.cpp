/*
 * Checks the whole investments reply and the detail of one bond, from stored rows to JSON. A
 * shared fixture holds sound, incomplete and damaged data side by side; the tests then add rates
 * or break single rows to see which faults are tolerated and which end the call. The overview
 * works from each account's latest portfolio, while the bond detail looks for the bond's own
 * latest position, so a bond sold long ago still has one. Expected sums follow from the few
 * amounts stored in `SetUp`.
 */
#include "core/view/invest.hpp"

#include <gtest/gtest.h>

#include "core/testing/book.hpp"
#include "core/testing/invest.hpp"

namespace vornelok::view::invest {
namespace {

using namespace testing::broker;

const Date kToday = ymd(2024, 1, 1);

// Two broker accounts of one name holding one bond, a bond without reference data, a dollar
// fund, damaged and unusual position rows, a sold bond's old position and an ИИС.
class InvestViews : public ::testing::Test {
protected:
    void SetUp() override {
        // Both accounts bear the same name on purpose: positions and holds have to be matched by
        // account id, or the two would mix.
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
        // The second coupon is stored as 0, an amount not yet known, which the detail replaces
        // with an estimate.
        bond_data(t_, bond_info("b3", ymd(2025, 6, 1)),
                  {coupon("b3", ymd(2024, 6, 1), "40"), coupon("b3", ymd(2024, 12, 1), "0")});
        // An older portfolio of a1. The one of 29 December has no b3, so the bond is gone from the
        // overview and remains only for `bond_detail`.
        portfolio(t_, "a1", ymd(2023, 6, 1), "1000", {position("b3", "3", std::nullopt)});
        portfolio(t_, "a1", ymd(2023, 12, 29), "5000",
                  {position("b1", "2", "950", "10", "940"), position("nobond", "1", "500"),
                   position("fund", "1", "100", std::nullopt, std::nullopt, "etf", "USD")});
        portfolio(t_, "a2", ymd(2023, 12, 30), "3000",
                  {position("b1", "1.000", "950.0000", "10"), position("odd", "1", "5", std::nullopt, std::nullopt, "Bond")});
        // Damage in a position row is tolerated: the quantity reads as 0 and the value as 0.00,
        // and the position stays in the list.
        t_.exec("UPDATE invest_position SET quantity = 'abc', price = NULL WHERE instrument = 'odd'");
        operations(t_, {{"o1", "a1", "2023-06-01T09:00:00Z", "BUY", "-1880", "b1"},
                        {"o2", "a1", "2023-12-01T09:00:00Z", "COUPON", "70", "b1"},
                        {"o3", "a2", "2023-07-01T09:00:00Z", "BUY", "-900", "b1"},
                        {"o4", "a2", "2023-07-02T09:00:00Z", "BUY", "-5", "b1", "CANCELED"},
                        {"o5", "a1", "2023-05-01T09:00:00Z", "BUY", "-2800", "b3"}});
    }

    // Loads the book on each call and passes errors on as they are, so tests can compare their
    // text.
    Result<Json> overview() {
        auto book = testing::load_book(t_);
        auto view = invest(t_.db(), book, true, kToday);
        if (!view) return fail(view.error());
        return Json(*view);
    }

    testing::TestDb t_;
};

// One line per row, made of `a` as bare text and `b` as JSON, so text in `b` keeps its quotes and
// null stays visible. The field `a` must hold a string.
std::vector<std::string> column(const Json& list, std::string_view a, std::string_view b) {
    std::vector<std::string> out;
    for (const auto& row : list) out.push_back(row[a].get<std::string>() + " " + row[b].dump());
    return out;
}

TEST_F(InvestViews, PositionsSortedWithFactsAndHolds) {
    // The fund's portfolio is dated 29 December, so this rate of the day before is the one to use.
    t_.rate("USD", "2023-12-28", "90");
    // The last synchronisation could not compute this account's value history.
    t_.exec("UPDATE invest_account SET no_history = 'число слишком велико' WHERE name = 'ИИС'");
    auto j = overview();
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ((*j)["connected"], true);
    EXPECT_EQ((*j)["as_of"], "2023-12-30");
    const Json& p = (*j)["positions"];
    // Sorted from the largest value down, by the number alone: the fund's 100 is in dollars yet
    // stands below 500 roubles. Accrued interest is included: 2 × (950 + 10) = 1920.
    EXPECT_EQ(column(p, "uid", "value"), (std::vector<std::string>{R"(b1 "1920.00")", R"(b1 "960.00")",
                                                                   R"(nobond "500.00")", R"(fund "100.00")",
                                                                   R"(odd "0.00")"}));
    // The quantity loses its trailing zeros, while the price is passed on as stored.
    EXPECT_EQ(p[1]["quantity"], "1");
    EXPECT_EQ(p[1]["price"], "950.0000");
    EXPECT_EQ(p[1]["average"], nullptr);
    EXPECT_EQ(p[1]["hold"]["paid"], "900.00");  // its own account's hold, not the other one's
    EXPECT_EQ(p[0]["hold"]["paid"], "1880.00");
    // Selling now brings 1920, which with the coupon of 70 received less the 1880 paid leaves 110.
    EXPECT_EQ(p[0]["hold"]["sell_now"], "110.00");
    // Two coupons of 35 a year on two bonds.
    EXPECT_EQ(p[0]["bond"]["coupons_year"], "140.00");
    EXPECT_EQ(p[2]["bond"], nullptr);
    EXPECT_EQ(p[2]["hold"], nullptr);
    EXPECT_EQ(p[3]["currency"], "USD");
    EXPECT_EQ(p[4]["quantity"], "0");
    EXPECT_EQ(p[4]["kind"], "Bond");
    EXPECT_EQ(p[4]["bond"], nullptr);
    EXPECT_EQ(p[0]["account"], "Брокер");
    EXPECT_EQ(p[0]["maturity"], nullptr);

    const Json& a = (*j)["analytics"];
    // 1920 + 960; the bond without reference data is not in this sum, though the structure does
    // count it.
    EXPECT_EQ(a["summary"]["bonds_value"], "2880.00");
    EXPECT_EQ(a["summary"]["coupons_year"], "210.00");
    EXPECT_EQ(a["months"].size(), 24u);
    // Both holds of b1 together: 1880 + 900 paid, and 3 × (1000 + 70) still to come. The total is
    // 70 + 3210 − 2780 = 500, and selling now gives 70 + 2880 − 2780 = 170. The return is copied
    // from the reply itself, so only its place is checked, not its value.
    EXPECT_EQ(a["hold"].dump(), R"({"paid":"2780.00","received":"70.00","to_come":"3210.00","total":"500.00",)"
                                R"("sell_now":"170.00","xirr":)" + a["hold"]["xirr"].dump() + "}");
    ASSERT_EQ(a["risk"].size(), 1u);
    // The 2780 paid less the 70 already received.
    EXPECT_EQ(a["risk"][0]["at_risk"], "2710.00");
    EXPECT_EQ(a["risk"][0]["value"], "2880.00");
    // Here the fund does count in roubles: 100 × 90 = 9000, which puts it first.
    EXPECT_TRUE(a["structure"][0]["items"][0].dump().starts_with(R"({"label":"Фонды","value":"9000.00",)"));
    EXPECT_TRUE(a["warnings"].empty()) << a["warnings"].dump();
    ASSERT_EQ(a["iis"].size(), 1u);
    EXPECT_EQ(a["iis"][0]["account"], "ИИС");
    EXPECT_EQ(a["iis"][0]["full_term"], nullptr);

    const Json& accounts = (*j)["accounts"];
    ASSERT_EQ(accounts.size(), 3u);
    // Three operations are a1's purchases of b1 and b3 and its coupon.
    EXPECT_EQ(accounts[0].dump(), R"({"name":"Брокер","kind":"брокерский","value":"5000.00","currency":"RUB",)"
                                  R"("day":"2023-12-29","synced":"2025-01-01T10:00:00+00:00","operations":3,)"
                                  R"("no_history":null})");
    EXPECT_EQ(accounts[2].dump(), R"({"name":"ИИС","kind":"ИИС","value":null,"currency":null,"day":null,)"
                                  R"("synced":null,"operations":0,"no_history":"число слишком велико"})");
}

TEST_F(InvestViews, AForeignPositionWithoutARateStaysOutOfTheSums) {
    // First no rate at all, then one dated after `kToday`. A later rate must not be used for an
    // earlier day, so both passes expect the same reply.
    for (std::string_view later : {"", "2024-01-05"}) {
        SCOPED_TRACE(later);
        if (!later.empty()) t_.rate("USD", std::string(later), "95");
        auto j = overview();
        ASSERT_TRUE(j) << j.error();
        const Json& a = (*j)["analytics"];
        EXPECT_EQ((*j)["positions"].size(), 5u);
        // 1920 + 960 + 500 = 3380 without the fund; the damaged position adds its zero under
        // "Прочее". The issuer of b1 then holds 2880 / 3380, about 85 %.
        EXPECT_EQ(column(a["structure"][0]["items"], "label", "value"),
                  (std::vector<std::string>{R"(Корпоративные облигации "3380.00")", R"(Прочее "0.00")"}));
        EXPECT_EQ(a["warnings"].back(), "без USD: нет курса ЦБ");
        EXPECT_EQ(a["warnings"].size(), 2u);  // and the issuer now at 85 %
    }
}

TEST_F(InvestViews, DamagedStoredDataEndsTheCall) {
    t_.exec("UPDATE invest_operation SET time = 'вчера' WHERE id = 'o1'");
    auto bad_time = overview();
    ASSERT_FALSE(bad_time);
    EXPECT_TRUE(bad_time.error().starts_with("время операции брокера: ")) << bad_time.error();

    // The broken time is still stored, yet now the total is named in the error: portfolio values
    // are read before operations.
    t_.exec("UPDATE invest_value SET total = 'много' WHERE account = 'a2'");
    auto bad_total = overview();
    ASSERT_FALSE(bad_total);
    EXPECT_TRUE(bad_total.error().starts_with(R"(стоимость портфеля "a2" ")")) << bad_total.error();
    EXPECT_TRUE(bad_total.error().ends_with(R"(": не число "много": недопустимый символ в числе)")) << bad_total.error();
}

// A stored repayment at the decimal's limit (-2^127) is refused where it is read, named by its row.
TEST_F(InvestViews, AnOverflowingStoredPaymentEndsTheCall) {
    t_.exec("INSERT INTO invest_event (instrument, kind, number, day, pay) "
            "VALUES ('b1', 'MTY', 1, '2024-06-01', '-170141183460469231731687303715884105728')");
    // The error names the instrument and event number, so the row can be found. The overview and
    // the detail must both end with this same text.
    constexpr std::string_view kRefused =
        R"(событие "b1" 1: не число "-170141183460469231731687303715884105728": число слишком велико)";
    auto whole = overview();
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), kRefused);
    auto detail = bond_detail(t_.db(), "b1", kToday);
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error(), kRefused);
}

TEST(InvestViewsEmpty, NoBrokerAccounts) {
    testing::TestDb t;
    auto book = testing::load_book(t);
    // `connected` comes from the caller and doesn't depend on whether accounts are stored.
    auto view = invest(t.db(), book, false, ymd(2025, 3, 15));
    ASSERT_TRUE(view) << view.error();
    Json j = *view;
    EXPECT_EQ(j["connected"], false);
    EXPECT_EQ(j["accounts"], Json::array());
    EXPECT_EQ(j["as_of"], nullptr);
    EXPECT_EQ(j["positions"], Json::array());
    // With nothing to count, single objects are null and lists are empty arrays, but the months
    // still start at the current one.
    EXPECT_EQ(j["analytics"]["summary"], nullptr);
    EXPECT_EQ(j["analytics"]["hold"], nullptr);
    EXPECT_EQ(j["analytics"]["months"][0]["month"], "2025-03");
    EXPECT_EQ(j["analytics"]["years"], Json::array());
    EXPECT_EQ(j["analytics"]["risk"], Json::array());
    EXPECT_EQ(j["analytics"]["results"], Json::array());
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
    // The price without the accrued 10. The cost beside it is null because a2's position has no
    // average price.
    EXPECT_EQ(j["value_clean"], "950.00");
    EXPECT_EQ(j["cost_clean"], nullptr);
    // Newest first, from both accounts; the cancelled purchase o4 is missing.
    EXPECT_EQ(column(j["trades"], "day", "kind"),
              (std::vector<std::string>{R"(2023-12-01 "COUPON")", R"(2023-07-01 "BUY")", R"(2023-06-01 "BUY")"}));
    EXPECT_EQ(j["trades"][1].dump(), R"({"day":"2023-07-01","kind":"BUY","quantity":0,"price":null,"payment":"-900"})");
    EXPECT_EQ(j["coupons_received"], "70.00");
    ASSERT_FALSE(j["path"].empty());
    EXPECT_EQ(j["path"].front()["day"], "2024-01-01");
    // The projected value ends at the nominal on the day of maturity.
    EXPECT_EQ(j["path"].back().dump(), R"({"day":"2024-12-01","value":"1000.00"})");
}

TEST_F(InvestViews, BondDetailOfASoldBondWithoutAYield) {
    auto d = bond_detail(t_.db(), "b3", kToday);
    ASSERT_TRUE(d) << d.error();
    Json j = *d;
    EXPECT_EQ(j["flows"].size(), 3u);  // 40, 40 estimated, 1000 for three bonds
    EXPECT_EQ(j["flows"][1]["estimated"], true);
    // The position of June 2023 had three bonds, so the repayment is 3 × 1000.
    EXPECT_EQ(j["flows"][2]["amount"], "3000.00");
    EXPECT_EQ(j["path"], Json::array());  // a price of nothing gives no yield
    EXPECT_EQ(j["hold"]["paid"], "2800.00");
    EXPECT_EQ(j["value_clean"], "0.00");
}

TEST_F(InvestViews, UnknownUidGivesTheEmptyDetail) {
    // The second uid contains a quote and SQL words; it must be taken as a plain id that matches
    // no row.
    for (std::string uid : {"nothing", "x' OR 1=1 --"}) {
        auto d = bond_detail(t_.db(), uid, kToday);
        // An unknown bond is no error: the reply keeps all its keys, with null, zero or empty
        // values.
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(Json(*d).dump(),
                  R"({"sector":"","nominal":null,"coupons_per_year":0,"subordinated":false,"qualified":false,)"
                  R"("flows":[],"trades":[],"coupons_received":"0.00","path":[],"hold":null,"value_clean":null,)"
                  R"("cost_clean":null})");
    }
}

}  // namespace
}  // namespace vornelok::view::invest
