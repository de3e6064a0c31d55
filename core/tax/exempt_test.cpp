/*
 * Checks the allowance in two layers. A table of cases drives `from_key_rates` with hand-made rate
 * maps, a year and a chosen "today", covering stored months, the fallback rates and finality; a
 * second test goes through the database to show that `exempt` reads stored rates into the same
 * calculation.
 */
#include "core/tax/exempt.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/testing/db.hpp"

namespace vornelok::tax::exempt {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d); }

TEST(Exempt, FromKeyRatesInForceOnEachFirstDay) {
    // A month's figure applies from the next first day: 21.50 under March counts from 1 April, so
    // it gives 215,000 on 15 June but is left out on 31 March. The 30 under June would give
    // 300,000 if 1 July were wrongly let in.
    std::map<std::string, Decimal> spring{{"2024-12", Decimal(21)}, {"2025-01", Decimal(21)}, {"2025-02", Decimal(21)},
                                          {"2025-03", *Decimal::parse("21.50")}, {"2025-04", Decimal(21)},
                                          {"2025-05", Decimal(20)}, {"2025-06", Decimal(30)}};
    // Keys from 2022-12 to 2023-11 cover all twelve first days of 2023. The largest, 15 under
    // October, is in force on 1 November, and 1 December is the earliest day the result is final.
    std::map<std::string, Decimal> whole_2023;
    whole_2023["2022-12"] = Decimal(7);
    for (int m = 1; m <= 11; ++m) whole_2023[fmt::format("2023-{:02}", m)] = Decimal(m == 10 ? 15 : 8);
    struct Case {
        std::string_view name;
        const std::map<std::string, Decimal>& rates;
        int year;
        Date today;
        std::optional<Allowance> want;
    };
    // An empty map forces the fallback, where finality depends on the year alone: 2025 is
    // preliminary on 15 June 2025 and final on 1 January 2026.
    std::map<std::string, Decimal> none;
    for (const auto& c : std::initializer_list<Case>{
             {"2022 and earlier: none", spring, 2022, ymd(2025, 1, 1), std::nullopt},
             // 1 January … 1 June take part; the figure of June (in force on 1 July) is not yet
             {"stored months so far: preliminary", spring, 2025, ymd(2025, 6, 15), Allowance{Decimal(215000), false}},
             {"a month's first day after today does not count", spring, 2025, ymd(2025, 3, 31),
              Allowance{Decimal(210000), false}},
             {"every first day stored and passed: final", whole_2023, 2023, ymd(2023, 12, 1),
              Allowance{Decimal(150000), true}},
             {"2023 fallback", none, 2023, ymd(2025, 1, 1), Allowance{Decimal(150000), true}},
             {"2024 fallback: 21 % from 1 November", none, 2024, ymd(2025, 3, 1), Allowance{Decimal(210000), true}},
             {"2025 fallback within the year", none, 2025, ymd(2025, 6, 15), Allowance{Decimal(210000), false}},
             {"2025 fallback after it", none, 2025, ymd(2026, 1, 1), Allowance{Decimal(210000), true}},
             {"2026 fallback", none, 2026, ymd(2026, 1, 1), Allowance{Decimal(160000), false}},
             {"2027 without rates: none", none, 2027, ymd(2027, 6, 1), std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*from_key_rates(c.rates, c.year, c.today), c.want);
    }
}

TEST(Exempt, ReadsTheStoredKeyRates) {
    testing::TestDb t;
    t.key_rate("2024-12", "21.00");
    auto got = exempt(t.db(), 2025, ymd(2025, 1, 10));
    // The first check is for an error, the second for an absent allowance; both must pass before
    // the value is read.
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->amount.to_string(), "210000.00");
    EXPECT_FALSE((*got)->is_final);
}

}  // namespace
}  // namespace vornelok::tax::exempt
