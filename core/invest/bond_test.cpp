/*
 * Feeds hand-written broker answers to the JSON readers and compares whole records, so a change in
 * any field shows up. Expected values are given by position and must follow the declaration order
 * of the structs. The case tables build a small answer around one varying field, with just what
 * the reader needs to accept it: a uid for the bond, a number and a date for a coupon.
 */
#include "core/invest/bond.hpp"

#include <gtest/gtest.h>

namespace vornelok::invest::bond {
namespace {

using nlohmann::json;

Date ymd(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// Dereferences without a check, so the text must be a number that parses.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

TEST(BondInfo, ReadsFactsFlagsAndRisk) {
    auto got = info(json::parse(R"({"instrument": {"uid": "b1", "couponQuantityPerYear": "4",
        "floatingCouponFlag": true, "amortizationFlag": "true", "perpetualFlag": 1, "subordinatedFlag": true,
        "callDate": "2026-06-01T00:00:00Z", "riskLevel": "RISK_LEVEL_MODERATE", "sector": "financial",
        "forQualInvestorFlag": true, "nominal": {"units": "700", "currency": "rub"},
        "maturityDate": "2030-01-01T00:00:00Z"}})"));
    ASSERT_TRUE(got);
    // The two false values come from "true" as a string and 1 as a number, which are not booleans;
    // the count "4" as a string does read as 4.
    EXPECT_EQ(*got, (BondInfo{"b1", 4, true, false, false, true, ymd(2026, 6, 1), "средний", "financial", "", true,
                              dec("700"), ymd(2030, 1, 1)}));

    struct Case {
        std::string_view level;
        std::string_view want;
    };
    // The prefix may be missing but the case must match, so "moderate" gives an empty risk.
    for (const auto& c : std::initializer_list<Case>{{"MODERATE", "средний"},
                                                      {"RISK_LEVEL_LOW", "низкий"},
                                                      {"HIGH", "высокий"},
                                                      {"moderate", ""},
                                                      {"RISK_LEVEL_UNSPECIFIED", ""}}) {
        SCOPED_TRACE(c.level);
        auto read = info(json{{"instrument", {{"uid", "b"}, {"riskLevel", c.level}}}});
        EXPECT_EQ(read->risk, c.want);
    }
    EXPECT_FALSE(info(json::parse(R"({"instrument": {"uid": ""}})")));
    EXPECT_FALSE(info(json(nullptr)));
    // 2.0 is not taken as an integer, so the count stays 0 and the record equals one with only the
    // uid set.
    auto bare = info(json::parse(R"({"instrument": {"uid": "b", "couponQuantityPerYear": 2.0}})"));
    BondInfo plain;
    plain.uid = "b";
    EXPECT_EQ(*bare, plain);
}

TEST(BondInfo, TakesTheLatestDatedRatingTheLastAmongEquals) {
    struct Case {
        std::string_view name;
        std::string_view ratings;
        std::string_view want;
    };
    // In the undated case the two entries tie and the second wins; its missing agency leaves "
    // ruAA", trimmed to "ruAA".
    for (const auto& c : std::initializer_list<Case>{
             {"later date wins", R"([{"ratingDate": "2023-05-01T00:00:00Z", "agencyName": "АКРА", "ratingLevel": "A"},
                                     {"ratingDate": "2024-02-01T00:00:00Z", "agencyName": "АКРА", "ratingLevel": "AA"}])",
              "АКРА AA"},
             {"same date: the last", R"([{"ratingDate": "2024-02-01T00:00:00Z", "agencyName": "X", "ratingLevel": "B"},
                                         {"ratingDate": "2024-02-01T00:00:00Z", "agencyName": "Y", "ratingLevel": "C"}])",
              "Y C"},
             {"dated beats undated", R"([{"ratingDate": "2020-01-01T00:00:00Z", "agencyName": "X", "ratingLevel": "B"},
                                         {"agencyName": "Y", "ratingLevel": "C"}])",
              "X B"},
             {"undated only: the last", R"([{"agencyName": "X"}, {"ratingLevel": "ruAA"}])", "ruAA"},
             {"agency without level", R"([{"agencyName": "Эксперт РА", "ratingLevel": ""}])", "Эксперт РА"},
             {"empty", R"([])", ""},
             {"not an array", R"({"a": 1})", ""},
         }) {
        SCOPED_TRACE(c.name);
        json answer{{"instrument", {{"uid", "b"}, {"ratings", json::parse(c.ratings)}}}};
        EXPECT_EQ(info(answer)->rating, c.want);
    }
}

TEST(BondCoupons, ReadsCouponsAndSkipsThoseWithoutNumberOrDate) {
    auto got = coupons(json::parse(R"({"events": [
        {"couponNumber": "1", "couponDate": "2024-06-01T00:00:00Z", "payOneBond": {"units": "35", "nano": 900000000,
         "currency": "rub"}, "couponType": "COUPON_TYPE_FIX", "couponPeriod": 182},
        {"couponNumber": 2, "couponDate": "2024-12-01T00:00:00Z", "couponType": "VARIABLE"},
        {"couponDate": "2025-06-01T00:00:00Z", "payOneBond": {"units": "35"}},
        {"couponNumber": 4, "payOneBond": {"units": "35"}},
        {"couponNumber": 5, "couponDate": "2025-12-01T00:00:00Z", "couponType": "COUPON_TYPE_UNSPECIFIED"}
    ]})"),
                       "b1");
    // Three of the five entries remain: the third has no number and the fourth no date. 35 units
    // and 900000000 nano, in billionths, make 35.9; the entries without payOneBond get zero and
    // RUB.
    std::vector<Coupon> want{
        {"b1", 1, ymd(2024, 6, 1), dec("35.9"), "RUB", "фиксированный", 182},
        {"b1", 2, ymd(2024, 12, 1), Decimal(), "RUB", "переменный", 0},
        {"b1", 5, ymd(2025, 12, 1), Decimal(), "RUB", "прочий", 0},
    };
    EXPECT_EQ(got, want);
    for (auto [type, kind] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"CONSTANT", "постоянный"}, {"FLOATING", "плавающий"}, {"DISCOUNT", "дисконт"},
             {"COUPON_TYPE_MORTGAGE", "ипотечный"}, {"fix", "прочий"}}) {
        // The inner braces make events an array of one object, which at(0) relies on.
        json answer{{"events", {{{"couponNumber", 1}, {"couponDate", "2024-01-01T00:00:00Z"}, {"couponType", type}}}}};
        EXPECT_EQ(coupons(answer, "b").at(0).kind, kind) << type;
    }
}

TEST(BondEvents, ReadsMaturityAndCallEventsOnly) {
    auto got = events(json::parse(R"({"events": [
        {"eventType": "EVENT_TYPE_MTY", "eventNumber": "1", "eventDate": "2030-01-01T00:00:00Z",
         "payOneBond": {"units": "1000"}, "value": {"units": "0"}, "note": "погашение"},
        {"eventType": "CALL", "eventDate": "1970-01-01T00:00:00Z", "payDate": "2027-03-01T00:00:00Z",
         "value": {"units": "100"}},
        {"eventType": "EVENT_TYPE_CPN", "eventDate": "2025-01-01T00:00:00Z"},
        {"eventType": "", "eventDate": "2025-01-01T00:00:00Z"},
        {"eventDate": "2025-01-01T00:00:00Z"},
        {"eventType": "MTY"}
    ]})"),
                      "b1");
    // The zero value of the first event becomes absent. The second has eventDate 1970-01-01, which
    // reads as no date, so payDate gives 2027-03-01. The last entry has the right type but no date
    // and is skipped; the others dropped have another type or none.
    std::vector<Event> want{
        {"b1", "MTY", 1, ymd(2030, 1, 1), dec("1000"), std::nullopt, "погашение"},
        {"b1", "CALL", 0, ymd(2027, 3, 1), std::nullopt, dec("100"), ""},
    };
    EXPECT_EQ(got, want);
    // A string instead of an object has no events and is no error.
    EXPECT_TRUE(events(json("x"), "b").empty());
}

}  // namespace
}  // namespace vornelok::invest::bond
