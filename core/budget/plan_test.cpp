/*
 * Checks plans built against a test database, and separately the rating of single lines. The
 * fixture creates six accounts; each test adds the snapshots and operations it needs, then calls
 * `run`, which loads the book and builds a plan. `lines` flattens that plan into text, so one
 * comparison covers the order, names, plans and facts of its lines. The progress test needs no
 * database and goes through a table of hand-made lines.
 */
#include "core/budget/plan.hpp"

#include <gtest/gtest.h>

#include "core/budget/progress.hpp"
#include "core/registry.hpp"
#include "core/testing/db.hpp"

namespace vornelok::budget::plan {
namespace {

using testing::TestDb;

// Dereferences the parse result unchecked, so the literals passed here and to `money` must be
// valid.
Date day(const char* text) { return *date::parse_ymd(text); }
Decimal money(const char* text) { return *Decimal::parse(text); }

// Takes effect on 2024-01-01, before every start day used in these tests, so the parameter is
// always in force.
AccountParam param(std::string folder, Role role, std::optional<Mode> mode = std::nullopt,
                   std::optional<const char*> amount = std::nullopt, Schedule payouts = Schedule::all()) {
    return AccountParam{std::move(folder), day("2024-01-01"), role, mode,
                        amount.transform([](const char* a) { return money(a); }), payouts};
}

// A dash marks an absent value, which keeps "unknown" distinct from a zero in the expected
// strings.
std::string text(const std::optional<Decimal>& value) { return value ? value->to_string() : "-"; }

// kind name account plan fact, one line of text each.
std::vector<std::string> lines(const Plan& plan) {
    std::vector<std::string> out;
    // Indexed by the numeric value of Kind, so the order must follow the enum's declaration.
    const char* kinds[] = {"expense", "item", "buffer", "savings", "other"};
    for (const Line& l : plan.lines)
        out.push_back(fmt::format("{} {} {} {} {}", kinds[static_cast<int>(l.kind)], l.name, l.account.value_or("-"),
                                  text(l.plan), text(l.fact)));
    return out;
}

// Accounts are created without any snapshot, so a balance is unknown until a test adds one.
class BudgetPlan : public ::testing::Test {
protected:
    BudgetPlan() {
        t.account("inc", "Зарплатная");
        t.account("lim", "Продукты");
        t.account("fix", "Квартира");
        t.account("dem", "Разное");
        t.account("save", "Копилка");
        t.account("free", "Прочее");
    }

    // The book is loaded anew on each call. The start day doubles as the source's nominal payday.
    Result<Plan> run(const Params& params, Date start, std::optional<Salary> salary, std::optional<Date> end, Date today) {
        auto registry = registry::Registry::from_json(nlohmann::json::object());
        auto book = ledger::book::Book::load(t.db(), *registry);
        EXPECT_TRUE(book) << book.error();
        return plan(t.db(), *book, params, {"Работа", start}, start, salary, end, today);
    }

    TestDb t;
};

TEST_F(BudgetPlan, LinesOfAnEstimatedPaydayAndWhatIsLeftForSavings) {
    // Only these two accounts get a balance. "fix" and "dem" need none, because their plans do not
    // depend on what is already there.
    t.snapshot("inc", "2024-03-01", "5000.00");
    t.snapshot("lim", "2024-03-01", "12000.00");
    Params params;
    params.accounts = {param("inc", Role::income, std::nullopt, "10000"), param("lim", Role::expense, Mode::limit, "30000"),
                       param("fix", Role::expense, Mode::fixed, "20000"), param("dem", Role::expense, Mode::on_demand),
                       param("save", Role::savings), param("free", Role::none)};
    params.items = {Item{"Кредит", day("2024-01-01"), money("22000"), Schedule::all(), std::nullopt}};
    // Today, 1 March, is before the payout of 5 March, so balances are taken as of today. The
    // salary has no folders, which makes it an estimate and leaves the facts empty.
    auto got = run(params, day("2024-03-05"), Salary{money("100000"), std::nullopt}, day("2024-03-20"), day("2024-03-01"));
    ASSERT_TRUE(got) << got.error();
    // The limit plans 30000 - 12000 = 18000. Savings get 5000 + 100000 - 18000 - 20000 - 22000 -
    // 10000 = 35000; the "on_demand" line is left out of that sum, and "free", with the role none,
    // has no line at all.
    EXPECT_EQ(lines(*got), (std::vector<std::string>{
                               "expense Продукты lim 18000.00 -",
                               "expense Квартира fix 20000 -",
                               "expense Разное dem - -",
                               "item Кредит - 22000 -",
                               "buffer Буфер на счёте Зарплатная inc 10000 -",
                               "savings Накопления: Копилка save 35000.00 -",
                           }));
    EXPECT_TRUE(got->has_params);
    EXPECT_TRUE(got->salary_estimated);
    EXPECT_EQ(got->income_account, "inc");
    EXPECT_EQ(text(got->income_before), "5000.00");
    EXPECT_EQ(got->before_day, day("2024-03-01"));
    EXPECT_FALSE(got->fact_to);
    EXPECT_EQ(got->lines[0].before_on, day("2024-03-01"));

    // a balance over the limit plans nothing; an unknown one leaves the limit and savings unplanned
    t.exec("UPDATE snapshot SET amount = 3500000 WHERE account = 'lim'");
    // The difference is negative here, so the plan is the clamp's own zero, printed without
    // decimals.
    EXPECT_EQ(lines(*run(params, day("2024-03-05"), std::nullopt, std::nullopt, day("2024-03-01")))[0],
              "expense Продукты lim 0 -");
    t.exec("DELETE FROM snapshot WHERE account = 'lim'");
    // Without the snapshot the limit line has no plan, and one such line is enough to make savings
    // unknown, even though salary and income balance are both known.
    auto unknown = run(params, day("2024-03-05"), Salary{money("100000"), std::nullopt}, std::nullopt, day("2024-03-01"));
    EXPECT_EQ(lines(*unknown)[0], "expense Продукты lim - -");
    EXPECT_EQ(lines(*unknown).back(), "savings Накопления: Копилка save - -");
}

TEST_F(BudgetPlan, SchedulesDecideWhichLinesThePeriodHas) {
    Params params;
    params.accounts = {param("fix", Role::expense, Mode::fixed, "100", *Schedule::parse("25"))};
    params.items = {Item{"Кредит", day("2024-01-01"), money("50"), *Schedule::parse("31"), std::nullopt}};
    // Both are left out: the 25th is the end itself, which is not part of the period, and the 31st
    // comes after it.
    EXPECT_EQ(lines(*run(params, day("2024-03-10"), std::nullopt, day("2024-03-25"), day("2024-03-10"))),
              std::vector<std::string>{});
    // Day 25 falls on the start, which counts, and 31 March lies before the end of 10 April. There
    // is no income account, so no buffer or savings lines follow.
    EXPECT_EQ(lines(*run(params, day("2024-03-25"), std::nullopt, day("2024-04-10"), day("2024-03-10"))),
              (std::vector<std::string>{"expense Квартира fix 100 -", "item Кредит - 50 -"}));
    // In April day 31 becomes the 30th, the only day of this period, while the next 25th is in
    // May.
    EXPECT_EQ(lines(*run(params, day("2024-04-30"), std::nullopt, day("2024-05-01"), day("2024-03-10"))),
              std::vector<std::string>{"item Кредит - 50 -"});
    // With no income parameter, the account comes from the first folder the salary was paid to.
    auto without = run(params, day("2024-03-10"), Salary{money("1"), std::vector<std::string>{"free"}}, std::nullopt,
                       day("2024-03-10"));
    EXPECT_FALSE(without->has_params);
    EXPECT_EQ(without->income_account, "free");
}

// Each own transfer is entered as two operations, one per account. The income account's side
// totals -21000 and must not appear as a line of its own.
TEST_F(BudgetPlan, FactsOfAnArrivedPayoutAndOtherLines) {
    t.snapshot("inc", "2024-03-01", "5000.00");
    t.op({.folder = "inc", .date = "2024-03-05", .amount = "100000.00", .kind = "salary"});
    t.op({.folder = "inc", .date = "2024-03-06", .amount = "-18000.00", .kind = "transfer_out"});
    t.op({.folder = "lim", .date = "2024-03-06", .amount = "18000.00", .kind = "transfer_in"});
    t.op({.folder = "inc", .date = "2024-03-07", .amount = "-3000.00", .kind = "transfer_out"});
    t.op({.folder = "free", .date = "2024-03-07", .amount = "3000.00", .kind = "transfer_in"});
    Params params;
    params.accounts = {param("inc", Role::income, std::nullopt, "1000"), param("lim", Role::expense, Mode::fixed, "18000")};
    // The salary names its folder, so it counts as arrived and facts are filled in. Today, 10
    // March, is before the period's last day, 19 March, and so becomes `fact_to`.
    auto got = run(params, day("2024-03-05"), Salary{money("100000"), std::vector<std::string>{"inc"}}, day("2024-03-20"),
                   day("2024-03-10"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->fact_to, day("2024-03-10"));
    // The buffer's fact is the balance 5000 + 100000 - 18000 - 3000 = 84000, while the savings
    // plan is 5000 + 100000 - 18000 - 1000 = 86000. With no savings account configured, its fact
    // is 0. The 3000 moved to "free" belongs to no planned line and ends up under "other".
    EXPECT_EQ(lines(*got), (std::vector<std::string>{
                               "expense Продукты lim 18000 18000.00",
                               "buffer Буфер на счёте Зарплатная inc 1000 84000.00",
                               "savings Накопления - 86000.00 0",
                               "other Прочее free - 3000.00",
                           }));
    EXPECT_EQ(progress::progress(got->lines[0], true)->status, progress::Status::done);
}

// `want` holds the remaining sum and the status, with a dash for an absent sum, or "none" when no
// progress is returned.
TEST(BudgetProgress, RatesOneLine) {
    struct Case {
        Kind kind;
        std::optional<Mode> mode;
        std::optional<const char*> plan;
        std::optional<const char*> fact;
        bool running;
        std::string want;
    };
    auto opt = [](std::optional<const char*> v) { return v.transform([](const char* t) { return *Decimal::parse(t); }); };
    // The rows sit around the threshold of 1: a fact of 0.40 is still pending, and a plan of 0.50
    // is done even without a fact. For a plan of -1000, a fact of -600 leaves 400, while 300 went
    // the wrong way and leaves 1300. Moving 150 against 100 leaves 0, not -50.
    for (const auto& c : std::vector<Case>{
             {Kind::expense, Mode::fixed, "10000", "10000", true, "0 done"},
             {Kind::expense, Mode::fixed, "10000", "9500.50", true, "499.50 partial"},
             {Kind::expense, Mode::fixed, "10000", "0.40", true, "9999.60 pending"},
             {Kind::item, std::nullopt, "0.50", std::nullopt, true, "0 done"},
             {Kind::item, std::nullopt, "10000", std::nullopt, true, "10000 unknown"},
             {Kind::expense, Mode::limit, std::nullopt, "5", true, "- unknown"},
             {Kind::savings, std::nullopt, "-1000", "-600", true, "400 partial"},
             {Kind::savings, std::nullopt, "-1000", "300", true, "1300 pending"},
             {Kind::expense, Mode::fixed, "100", "150", true, "0 done"},
             {Kind::buffer, std::nullopt, "100", "5", true, "- stays"},
             {Kind::expense, Mode::on_demand, "100", "5", true, "none"},
             {Kind::other, std::nullopt, std::nullopt, "5", true, "none"},
             {Kind::expense, Mode::fixed, "100", "5", false, "none"},
         }) {
        Line line{c.kind, "x", std::nullopt, c.mode, std::nullopt, std::nullopt, std::nullopt, opt(c.plan), opt(c.fact)};
        auto got = progress::progress(line, c.running);
        // Indexed by the numeric value of Status, so it must keep the enum's order.
        const char* words[] = {"done", "partial", "pending", "unknown", "stays"};
        std::string shown = got ? fmt::format("{} {}", text(got->remaining), words[static_cast<int>(got->status)]) : "none";
        EXPECT_EQ(shown, c.want) << c.plan.value_or("-") << " " << c.fact.value_or("-");
    }
}

}  // namespace
}  // namespace vornelok::budget::plan
