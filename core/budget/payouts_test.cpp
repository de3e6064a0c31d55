/*
 * Checks payday arithmetic, grouping, estimates and forecasts with fixed dates, then the periods
 * built from payouts. Helpers turn date texts into dates, operations and ready payouts, and the
 * show lambdas turn results back into text, so one string comparison covers several fields at
 * once. Today is passed in as an argument where it matters, so the results don't depend on the
 * clock.
 */
#include "core/budget/payouts.hpp"

#include <gtest/gtest.h>

#include "core/budget/periods.hpp"

namespace vornelok::budget::payouts {
namespace {

using ledger::book::Flow;
using ledger::book::Op;

// Dereferences the parse result unchecked, so the text has to be a valid date.
Date day(const char* text) { return *date::parse_ymd(text); }

std::vector<std::string> ymd(const std::vector<Date>& days) {
    std::vector<std::string> out;
    for (Date d : days) out.push_back(date::ymd(d));
    return out;
}

Op income(const char* on, const char* amount, std::string party, std::string account = "sber/card",
          Flow flow = Flow::income) {
    ledger::book::OwnedText text;
    text.account = std::move(account);
    text.currency = "RUB";
    text.party = std::move(party);
    Op op;
    op.date = op.book_date = day(on);
    op.amount = *Decimal::parse(amount);
    op.flow = flow;
    op.text = ledger::book::share(std::move(text));
    return op;
}

TEST(BudgetPayouts, CandidatesClampToTheMonthsEnd) {
    // February 2024 has 29 days, so 31 becomes the 29th there and stays 31 in January and March.
    EXPECT_EQ(ymd(candidates(day("2024-02-10"), {1, 31})),
              (std::vector<std::string>{"2024-01-01", "2024-01-31", "2024-02-01", "2024-02-29", "2024-03-01", "2024-03-31"}));
    // Three months with two days make six dates, but in April and June both 30 and 31 fall on the
    // 30th, which leaves four.
    EXPECT_EQ(ymd(candidates(day("2023-05-10"), {30, 31})),
              (std::vector<std::string>{"2023-04-30", "2023-05-30", "2023-05-31", "2023-06-30"}));
}

TEST(BudgetPayouts, NominalAndNextPayday) {
    struct Case {
        const char* date;
        std::vector<std::uint8_t> days;
        const char* nominal;
        const char* next;
    };
    // The nominal payday may be the date itself, while the next one must lie after it: 20 December
    // gives itself and 5 January. 16 April is 15 days from the 1st, 14 from the 30th and 16 from
    // 31 March.
    for (const auto& [on, days, want_nominal, want_next] : std::vector<Case>{
             {"2024-03-02", {1}, "2024-03-01", "2024-04-01"},
             {"2024-04-16", {1, 31}, "2024-04-30", "2024-04-30"},  // 14 days against 15
             {"2024-03-03", {1, 5}, "2024-03-05", "2024-03-05"},   // a tie takes the later
             {"2023-02-27", {31}, "2023-02-28", "2023-02-28"},
             {"2024-03-31", {31}, "2024-03-31", "2024-04-30"},
             {"2024-12-20", {5, 20}, "2024-12-20", "2025-01-05"},
         }) {
        SCOPED_TRACE(on);
        EXPECT_EQ(date::ymd(nominal(day(on), days)), want_nominal);
        EXPECT_EQ(date::ymd(next_nominal(day(on), days)), want_next);
    }
}

TEST(BudgetPayouts, DetectGroupsOperationsIntoPayouts) {
    std::vector<Source> sources = {{"Работа", {5, 20}}, {"Фриланс", {}}};
    // The "Фриланс" operations are out of date order, so their expected grouping holds only if
    // detect sorts them first.
    std::vector<Op> ops = {
        income("2024-03-17", "300", "Фриланс"),
        income("2024-03-10", "100", "Фриланс"),
        income("2024-03-13", "200", "Фриланс", "alfa/card"),  // 3 days after the 10th: same payout
        income("2024-03-05", "1000", "Работа"),
        income("2024-03-06", "500", "Работа", "t-bank/card"),
        income("2024-03-05", "700", "Работа", "sber/card", Flow::transfer),  // not income
        income("2024-03-05", "-5", "Работа"),                               // not incoming
        income("2024-03-21", "2000", "Работа"),
        income("2024-03-07", "9", "Другой"),
    };
    std::vector<Payout> payouts = detect(ops, sources);
    ASSERT_EQ(payouts.size(), 4u);
    auto show = [](const Payout& p) {
        std::string accounts;
        for (const auto& a : p.accounts) accounts += a + ",";
        return fmt::format("{} {} {} {}..{} {} {}", p.party, p.amount.to_string(), p.count, date::ymd(p.first),
                           date::ymd(p.last), p.nominal ? date::ymd(*p.nominal) : "-", accounts);
    };
    // 1000 on the 5th and 500 on the 6th both have the 5th as nearest payday. The 700 transfer and
    // the -5 are left out.
    EXPECT_EQ(show(payouts[0]), "Работа 1500 2 2024-03-05..2024-03-06 2024-03-05 sber/card,t-bank/card,");
    EXPECT_EQ(show(payouts[1]), "Фриланс 300 2 2024-03-10..2024-03-13 - sber/card,alfa/card,");
    EXPECT_EQ(show(payouts[2]), "Фриланс 300 1 2024-03-17..2024-03-17 - sber/card,");  // 4 days after the 13th
    EXPECT_EQ(show(payouts[3]), "Работа 2000 1 2024-03-21..2024-03-21 2024-03-20 sber/card,");
}

// A payout made of one operation, so first and last are equal; on is its nominal payday, absent
// for a source without days.
Payout paid(const char* party, const char* first, std::optional<const char*> on, const char* amount) {
    return Payout{party, {"sber/card"}, *Decimal::parse(amount), 1, day(first), day(first),
                  on.transform([](const char* d) { return day(d); })};
}

TEST(BudgetPayouts, EstimateTakesTheSameDayOfMonthFirst) {
    std::vector<Payout> payouts = {paid("Работа", "2024-01-05", "2024-01-05", "100"),
                                   paid("Работа", "2024-01-20", "2024-01-20", "200"),
                                   paid("Работа", "2024-02-05", "2024-02-05", "110"),
                                   paid("Работа", "2024-02-20", "2024-02-20", "210"),
                                   paid("Фриланс", "2024-02-21", std::nullopt, "50")};
    auto est = [&](const char* party, std::optional<const char*> on) {
        auto got = estimate(payouts, party, on.transform([](const char* d) { return day(d); }));
        return got ? got->to_string() : "none";
    };
    // 5 January and 5 February both match the day of the month; the later one, 110, wins although
    // 210 was paid last.
    EXPECT_EQ(est("Работа", "2024-03-05"), "110");
    EXPECT_EQ(est("Работа", "2024-03-20"), "210");
    EXPECT_EQ(est("Работа", "2024-03-10"), "210");  // no payout on the 10th: the last one
    EXPECT_EQ(est("Работа", std::nullopt), "210");
    EXPECT_EQ(est("Фриланс", "2024-03-21"), "50");
    EXPECT_EQ(est("Никто", std::nullopt), "none");
}

// In the last case today is 14 September: for "А" the 5th is nearest, at 9 days against 11, but
// has passed, so the 25th and then 5 October follow, and sorting puts them between the two dates
// of "Б". In the third case the payout counts by its nominal 16 September, though the money came
// on the 13th.
TEST(BudgetPayouts, ExpectedSkipsPassedAndPaidPaydays) {
    auto show = [](const std::vector<Expected>& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.party + " " + date::ymd(e.date));
        return out;
    };
    // Saturday 14 September 2024: payday 15 (a Sunday, moved to Friday 13th) has passed
    EXPECT_EQ(show(expected({{"Работа", {15}}}, {}, day("2024-09-14"))),
              (std::vector<std::string>{"Работа 2024-10-15", "Работа 2024-11-15"}));
    // payday 16 is a Monday and stays first
    EXPECT_EQ(show(expected({{"Работа", {16}}}, {}, day("2024-09-14"))),
              (std::vector<std::string>{"Работа 2024-09-16", "Работа 2024-10-16"}));
    // a payday already paid is skipped although still ahead
    EXPECT_EQ(show(expected({{"Работа", {16}}}, {paid("Работа", "2024-09-13", "2024-09-16", "1")}, day("2024-09-14"))),
              (std::vector<std::string>{"Работа 2024-10-16", "Работа 2024-11-16"}));
    // sources without days add nothing; pairs of all sources by date
    EXPECT_EQ(show(expected({{"Б", {20}}, {"Фриланс", {}}, {"А", {5, 25}}}, {}, day("2024-09-14"))),
              (std::vector<std::string>{"Б 2024-09-20", "А 2024-09-25", "А 2024-10-05", "Б 2024-10-20"}));
}

TEST(BudgetPeriods, FromOnePayoutToTheDayBeforeTheNext) {
    std::vector<Payout> payouts = {paid("Работа", "2025-03-05", "2025-03-05", "1"),
                                   paid("Работа", "2025-03-20", "2025-03-20", "1"),
                                   paid("Другая", "2025-03-20", std::nullopt, "1"),  // same first day: one period
                                   paid("Работа", "2025-04-05", "2025-04-05", "1")};  // after today: skipped
    auto show = [&](std::optional<const char*> next) {
        std::vector<std::string> out;
        for (const auto& p : periods::periods(payouts, next.transform([](const char* d) { return day(d); }), day("2025-03-25")))
            out.push_back(fmt::format("{} {}..{} {}", p.source, date::ymd(p.start), date::ymd(p.end),
                                      p.nominal ? date::ymd(*p.nominal) : "-"));
        return out;
    };
    // Without a next payday the last period ends today; the earlier one ends on 19 March, the day
    // before the next payout.
    EXPECT_EQ(show(std::nullopt), (std::vector<std::string>{"Работа 2025-03-05..2025-03-19 2025-03-05",
                                                            "Работа 2025-03-20..2025-03-25 2025-03-20"}));
    // Index 1 is the latest period. It ends the day before the next payday after the weekend
    // shift: 7 April stays and gives the 6th, while 6 April moves to the 4th and gives the 3rd.
    EXPECT_EQ(show("2025-04-07")[1], "Работа 2025-03-20..2025-04-06 2025-03-20");  // a Monday
    EXPECT_EQ(show("2025-04-06")[1], "Работа 2025-03-20..2025-04-03 2025-03-20");  // a Sunday: Friday the 4th
    EXPECT_EQ(show("2025-03-24")[1], "Работа 2025-03-20..2025-03-25 2025-03-20");  // never before today
    // A known next payday alone makes no period.
    EXPECT_TRUE(periods::periods({}, day("2025-04-05"), day("2025-03-25")).empty());
}

}  // namespace
}  // namespace vornelok::budget::payouts
