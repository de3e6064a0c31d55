/*
 * Checks the building blocks that plans rely on: schedule parsing and matching, the words for
 * modes and roles, weekend shifts, and the choice of parameter versions in force on a day. Parsing
 * and matching run through tables of cases, while the version tests turn the selected entries into
 * short strings, so content and order are compared together.
 */
#include "core/budget.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vornelok::budget {
namespace {

Date day(const char* text) { return *date::parse_ymd(text); }

// The whole text must match, so spaces around a number are refused. A plus sign and leading zeros
// are accepted but dropped from the code: "+5" and "05" both come back as "5".
TEST(BudgetSchedule, ParsesAllOrADayAndNothingElse) {
    struct Case {
        std::string_view text;
        std::optional<std::string> code;
    };
    for (const auto& [text, code] : std::vector<Case>{
             {"all", "all"}, {"5", "5"}, {"+5", "5"}, {"05", "5"}, {"31", "31"}, {"1", "1"},
             {" 5", std::nullopt}, {"5 ", std::nullopt}, {"0", std::nullopt}, {"32", std::nullopt},
             {"-1", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"ALL", std::nullopt},
             {"5.0", std::nullopt}, {"18446744073709551621", std::nullopt},  // 2^64 + 5 never wraps to 5
             {"000000000000000000005", "5"},
         }) {
        // Adds the row's text to the message of a failure, as all rows share the same check.
        SCOPED_TRACE(text);
        auto schedule = Schedule::parse(text);
        EXPECT_EQ(schedule.transform([](const Schedule& s) { return s.code(); }), code);
    }
}

// The start belongs to the period and the end does not; a period without an end includes any
// payday. A day the month lacks moves to that month's last day.
TEST(BudgetSchedule, IncludesAPaydayBeforeTheEnd) {
    struct Case {
        std::string_view schedule;
        const char* start;
        std::optional<const char*> end;
        bool want;
    };
    for (const auto& [schedule, start, end, want] : std::vector<Case>{
             {"all", "2024-03-10", "2024-03-11", true},
             {"25", "2024-03-10", "2024-03-25", false},  // the payday is the end itself
             {"25", "2024-03-25", "2024-04-10", true},
             {"25", "2024-03-10", std::nullopt, true},
             {"5", "2024-03-10", "2024-04-05", false},  // next payday 5 April
             {"5", "2024-03-10", "2024-04-06", true},
             {"31", "2024-04-30", "2024-05-01", true},  // clamped to 30 April
             {"31", "2024-02-10", "2024-03-01", true},  // 29 February in a leap year
             {"30", "2023-02-28", "2023-03-01", true},   // day 30 of February is its last day, the start
             {"30", "2023-03-01", "2023-03-30", false},
         }) {
        SCOPED_TRACE(fmt::format("{} {}", schedule, start));
        std::optional<Date> until = end.transform([](const char* e) { return day(e); });
        EXPECT_EQ(Schedule::parse(schedule)->includes(day(start), until), want);
    }
}

TEST(BudgetWords, ModesAndRolesAreExactWords) {
    // Each value has to survive the trip to its word and back; a different case or a leading space
    // is refused.
    for (Mode m : {Mode::limit, Mode::fixed, Mode::on_demand}) EXPECT_EQ(parse_mode(word(m)), m);
    for (Role r : {Role::income, Role::savings, Role::expense, Role::none}) EXPECT_EQ(parse_role(word(r)), r);
    EXPECT_FALSE(parse_mode("Limit"));
    EXPECT_FALSE(parse_role(" income"));
}

TEST(BudgetWeekend, SaturdayAndSundayMoveBackToFriday) {
    EXPECT_EQ(weekday_on_or_before(day("2024-06-15")), day("2024-06-14"));  // Saturday
    EXPECT_EQ(weekday_on_or_before(day("2024-06-16")), day("2024-06-14"));  // Sunday
    EXPECT_EQ(weekday_on_or_before(day("2024-06-17")), day("2024-06-17"));
}

AccountParam account(std::string folder, const char* since, Role role) {
    return AccountParam{std::move(folder), day(since), role, std::nullopt, std::nullopt, Schedule::all()};
}

Item item(std::string name, const char* since, const char* amount) {
    return Item{std::move(name), day(since), *Decimal::parse(amount), Schedule::all(), std::nullopt};
}

TEST(BudgetParams, LatestVersionInForceByPlaceOfThatVersion) {
    Params params;
    params.accounts = {account("a", "2024-01-01", Role::income), account("b", "2024-01-01", Role::expense),
                       account("c", "2024-02-01", Role::savings), account("a", "2024-03-01", Role::expense),
                       account("c", "2024-03-01", Role::none)};
    auto folders = [](const std::vector<AccountParam>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a.account + ":" + std::string(word(a.role)));
        return out;
    };
    // The day before the first version takes effect, so nothing is in force yet.
    EXPECT_EQ(folders(params.accounts_on(day("2023-12-31"))), std::vector<std::string>{});
    EXPECT_EQ(folders(params.accounts_on(day("2024-02-15"))), (std::vector<std::string>{"a:income", "b:expense", "c:savings"}));
    // In March "a" comes after "b", because its place is that of its newer version, not of the
    // first. "c" has the role none from that day and drops out here, while versions_on below still
    // returns it.
    EXPECT_EQ(folders(params.accounts_on(day("2024-03-01"))), (std::vector<std::string>{"b:expense", "a:expense"}));
    EXPECT_EQ(folders(params.versions_on(day("2024-03-01"))), (std::vector<std::string>{"b:expense", "a:expense", "c:none"}));
}

TEST(BudgetParams, ItemsRemovedFromTheirDayOn) {
    Params params;
    // An amount of 0 ends an item from that version's day. The second item's 70 replaces its 50
    // from 10 January on.
    params.items = {item("Кредит", "2024-01-01", "100"), item("Кружок", "2024-01-01", "50"),
                    item("Кредит", "2024-02-01", "0"), item("Кружок", "2024-01-10", "70")};
    auto names = [&](const char* on) {
        std::vector<std::string> out;
        for (const auto& i : params.items_on(day(on))) out.push_back(i.name + ":" + i.amount.to_string());
        return out;
    };
    // One day before the zero version starts, the first item still counts with its old 100.
    EXPECT_EQ(names("2024-01-31"), (std::vector<std::string>{"Кредит:100", "Кружок:70"}));
    EXPECT_EQ(names("2024-02-01"), (std::vector<std::string>{"Кружок:70"}));
}

}  // namespace
}  // namespace vornelok::budget
