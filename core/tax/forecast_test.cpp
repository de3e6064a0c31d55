/*
 * Runs `rate_forecast` on salaries whose net amounts convert to round gross figures, so each
 * expected value can be worked out by hand. One table covers the choice of sample month, the
 * crossing month, both sides of a bracket bound and scales with no next bracket; a second test
 * covers the dates and payouts that give no forecast.
 */
#include "core/tax/forecast.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vornelok::tax::forecast {
namespace {

Date ymd(int y, unsigned m, unsigned d) { return std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d); }

// `net` paid on the 10th of each month from January to `last`.
std::vector<Payout> monthly(int year, unsigned last, std::int64_t net) {
    std::vector<Payout> payouts;
    for (unsigned m = 1; m <= last; ++m) payouts.push_back({ymd(year, m, 10), Decimal(net)});
    return payouts;
}

// Expected figures in whole roubles and percent. An empty optional means the forecast's field must
// be absent too, not merely unchecked.
struct Want {
    Date sample;
    std::int64_t net, gross, rate;
    std::optional<std::int64_t> next_rate, threshold;
    std::optional<Date> from_month;
    std::optional<std::int64_t> drop;
    std::int64_t year_end;
};

TEST(RateForecast, ProjectsTheSampleMonthToDecember) {
    auto with_outside = monthly(2025, 6, 174'000);  // 174,000 net is 200,000 gross
    auto june_end = monthly(2025, 6, 174'000);
    // Counting either of these two payouts would lift the salary to date out of the 13 % bracket,
    // so the 29 June case would fail on its rate.
    with_outside.push_back({ymd(2024, 12, 20), Decimal(5'000'000)});  // another year
    with_outside.push_back({ymd(2025, 6, 30), Decimal(5'000'000)});   // after as_of
    // The tax on 50,000,000 is 312,000 + 390,000 + 2,700,000 + 6,000,000 = 9,402,000, which leaves
    // 40,598,000. An amount equal to the last bound already lies in the 22 % row.
    auto top = std::vector<Payout>{{ymd(2025, 1, 10), Decimal(40'598'000)}};  // 50,000,000 gross
    struct Case {
        std::string_view name;
        std::vector<Payout> payouts;
        Date as_of;
        Want want;
    };
    // In the July case three months make 1,200,000 gross. June projects to exactly 2,400,000 and
    // does not cross; July projects to 2,800,000 and does. In the 30 December case the rate is 15
    // because the twelve payouts to date already make 2,400,000, although the sample month is
    // November.
    for (const auto& c : std::vector<Case>{
             // ends exactly on the threshold in December: no crossing
             {"May's sample; a projection equal to the threshold does not cross", monthly(2025, 5, 174'000),
              ymd(2025, 5, 31), {ymd(2025, 5, 1), 174'000, 200'000, 13, 15, 2'400'000, std::nullopt, 4'000, 2'400'000}},
             {"29 June: May's sample, June counts only to date", with_outside, ymd(2025, 6, 29),
              {ymd(2025, 5, 1), 174'000, 200'000, 13, 15, 2'400'000, std::nullopt, 4'000, 2'400'000}},
             {"30 June is June's last day: June's sample", june_end, ymd(2025, 6, 30),
              {ymd(2025, 6, 1), 174'000, 200'000, 13, 15, 2'400'000, std::nullopt, 4'000, 2'400'000}},
             {"crossing in July", monthly(2025, 3, 348'000), ymd(2025, 3, 31),
              {ymd(2025, 3, 1), 348'000, 400'000, 13, 15, 2'400'000, ymd(2025, 7, 1), 8'000, 4'800'000}},
             {"31 January: January's sample; 2,400,000 to date is the 15 % bracket", monthly(2025, 1, 2'088'000),
              ymd(2025, 1, 31), {ymd(2025, 1, 1), 2'088'000, 2'400'000, 15, 18, 5'000'000, ymd(2025, 3, 1), 72'000,
                                 28'800'000}},
             {"30 December: November's sample, December projected", monthly(2025, 12, 174'000), ymd(2025, 12, 30),
              {ymd(2025, 11, 1), 174'000, 200'000, 15, 18, 5'000'000, std::nullopt, 6'000, 2'400'000}},
             {"top bracket", top, ymd(2025, 1, 31),
              {ymd(2025, 1, 1), 40'598'000, 50'000'000, 22, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               600'000'000}},
             {"flat scale of 2020", monthly(2020, 1, 87'000), ymd(2020, 1, 31),
              {ymd(2020, 1, 1), 87'000, 100'000, 13, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               1'200'000}},
         }) {
        SCOPED_TRACE(c.name);
        auto got = rate_forecast(c.payouts, c.as_of);
        // Stops the whole test when there is no forecast, since the lines below read through it.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->sample_month, c.want.sample);
        EXPECT_EQ(got->monthly_net, Decimal(c.want.net));
        EXPECT_EQ(got->monthly_gross, Decimal(c.want.gross));
        EXPECT_EQ(got->rate, c.want.rate);
        EXPECT_EQ(got->next_rate, c.want.next_rate);
        // `transform` turns a wanted number into a `Decimal` and leaves an absent one absent.
        EXPECT_EQ(got->threshold, c.want.threshold.transform([](auto v) { return Decimal(v); }));
        EXPECT_EQ(got->from_month, c.want.from_month);
        EXPECT_EQ(got->payout_drop, c.want.drop.transform([](auto v) { return Decimal(v); }));
        EXPECT_EQ(got->year_end_gross, Decimal(c.want.year_end));
    }
}

TEST(RateForecast, NoneWithoutAPassedMonthOrItsSalary) {
    // Salary is paid in every month, so the next two refusals come from the date alone: 30 January
    // has no passed month in its year, and 31 December has no month left.
    auto payouts = monthly(2025, 12, 174'000);
    EXPECT_FALSE(rate_forecast(payouts, ymd(2025, 1, 30)));
    EXPECT_FALSE(rate_forecast(payouts, ymd(2025, 12, 31)));
    auto gap = monthly(2025, 3, 174'000);
    // January is still paid, so the totals before and through February are equal and the sample
    // month's gross is 0.
    gap.erase(gap.begin() + 1);  // nothing in February
    EXPECT_FALSE(rate_forecast(gap, ymd(2025, 2, 28)));
    EXPECT_FALSE(rate_forecast({}, ymd(2025, 6, 30)));
}

}  // namespace
}  // namespace vornelok::tax::forecast
