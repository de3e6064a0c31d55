#include "core/ledger/balance.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/testing/book.hpp"
#include "core/testing/db.hpp"

namespace vornelok::ledger::balance {
namespace {

using testing::TestDb;

Date day(const char* text) { return *date::parse_ymd(text); }

std::string answer(const Result<std::optional<Decimal>>& got) {
    if (!got) return "error: " + got.error();
    return *got ? (*got)->to_string() : "unknown";
}

struct Case {
    const char* day;
    const char* want;
};

// Each day asked alone and all the days asked at once give the same answers.
void expect_balances(const TestDb& t, const char* account, std::initializer_list<Case> cases) {
    std::vector<Date> days;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(answer(balance(t.db(), account, day(c.day))), c.want);
        days.push_back(day(c.day));
    }
    auto swept = balances(t.db(), account, days);
    ASSERT_TRUE(swept) << swept.error();
    std::size_t i = 0;
    for (const Case& c : cases) EXPECT_EQ(answer((*swept)[i++]), c.want) << c.day;
}

// Every day of a span, one query set a day against one pass over the account's rows.
void expect_sweep_equals_daily(const TestDb& t, const char* account, const char* from, const char* to) {
    std::vector<Date> days;
    for (auto d = std::chrono::sys_days{day(from)}; d <= std::chrono::sys_days{day(to)}; d += std::chrono::days{1})
        days.emplace_back(d);
    auto swept = balances(t.db(), account, days);
    ASSERT_TRUE(swept) << swept.error();
    ASSERT_EQ(swept->size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i)
        EXPECT_EQ(answer((*swept)[i]), answer(balance(t.db(), account, days[i]))) << date::ymd(days[i]);
}

TEST(Balance, UnknownWithoutSnapshotsOrStatements) {
    TestDb t;
    t.account("sber/card");
    EXPECT_EQ(answer(balance(t.db(), "sber/card", day("2024-03-10"))), "unknown");
}

TEST(Balance, SnapshotPathWalksForwardFromTheLatestAndBackFromTheEarliest) {
    TestDb t;
    t.account("a");
    t.snapshot("a", "2024-03-10", "1000.00");
    t.op({.folder = "a", .date = "2024-03-12", .amount = "-200.00"});
    t.op({.folder = "a", .date = "2024-03-08", .amount = "50.00"});
    // A sweep to the deposit of the same account never moves the balance.
    t.op({.folder = "a", .date = "2024-03-11", .amount = "-300.00", .kind = "sweep_to_deposit"});
    expect_balances(t, "a", {{"2024-03-12", "800.00"}, {"2024-04-30", "800.00"}, {"2024-03-10", "1000.00"},
                             {"2024-03-11", "1000.00"}, {"2024-03-05", "950.00"}, {"2024-03-08", "1000.00"}});
}

TEST(Balance, LatestSnapshotOnOrBeforeTheDayWins) {
    TestDb t;
    t.account("a");
    t.snapshot("a", "2024-03-01", "100.00");
    t.snapshot("a", "2024-03-20", "500.00");
    t.op({.folder = "a", .date = "2024-03-05", .amount = "10.00"});
    t.op({.folder = "a", .date = "2024-03-25", .amount = "-1.00"});
    expect_balances(t, "a", {{"2024-02-28", "100.00"}, {"2024-03-01", "100.00"}, {"2024-03-19", "110.00"},
                             {"2024-03-20", "500.00"}, {"2024-03-31", "499.00"}});
}

TEST(Balance, StatementPathCountsBookedOperationsAndMovesThemToOperationDates) {
    TestDb t;
    t.account("a");
    auto s = t.statement("a", "C1", "2024-03-01", "2024-03-31", "1000.00", "700.00");
    t.op({.folder = "a", .date = "2024-03-05", .amount = "-100.00", .contract = "C1", .statement = s});
    // Performed on 31 March, booked on 2 April: part of the 31 March balance.
    t.op({.folder = "a", .date = "2024-03-31", .amount = "-150.00", .book_date = "2024-04-02", .contract = "C1", .statement = s});
    // Booked on 31 March but performed on 1 April: not part of it.
    t.op({.folder = "a", .date = "2024-04-01", .amount = "-50.00", .book_date = "2024-03-31", .contract = "C1", .statement = s});
    t.op({.folder = "a", .date = "2024-03-20", .amount = "-1.00", .kind = "sweep_from_deposit", .contract = "C1", .statement = s});
    expect_balances(t, "a", {{"2024-03-15", "900.00"}, {"2024-03-31", "750.00"}, {"2024-02-29", "1000.00"},
                             {"2024-01-31", "unknown"}, {"2024-04-05", "unknown"}});
    EXPECT_EQ(answer(statement_balance(t.db(), "a", day("2024-03-31"))), "750.00");
    EXPECT_EQ(answer(statement_booked(t.db(), "a", day("2024-03-31"))), "850.00");
}

TEST(Balance, ZeroOpeningAndZeroClosingBoundTheKnownHistory) {
    TestDb t;
    t.account("a");
    t.statement("a", "C1", "2024-03-01", "2024-03-31", "0.00", "0.00");
    expect_balances(t, "a", {{"2024-01-31", "0.00"}, {"2024-04-05", "0.00"}, {"2024-03-10", "0.00"}});
}

TEST(Balance, AnUnknownContractMakesTheAccountUnknown) {
    TestDb t;
    t.account("a");
    t.statement("a", "C1", "2024-03-01", "2024-03-31", "10.00", "10.00");
    t.statement("a", "C2", "2024-03-01", "2024-03-10", "5.00", "5.00");
    expect_balances(t, "a", {{"2024-03-05", "15.00"}, {"2024-03-20", "unknown"}});
}

TEST(Balance, StatementWithoutOpeningIsNeverABase) {
    TestDb t;
    t.account("a");
    t.statement("a", "C1", "2024-03-01", "2024-03-31");
    expect_balances(t, "a", {{"2024-03-10", "unknown"}, {"2024-02-10", "unknown"}});
}

// A short statement downloaded again inside a longer one must not end the known history early.
TEST(Balance, TheStatementReachingFurthestDecidesTheEndOfHistory) {
    TestDb t;
    t.account("a");
    t.statement("a", "C1", "2024-01-01", "2024-06-30", "100.00", "100.00");
    t.statement("a", "C1", "2024-01-01", "2024-01-31", "100.00", "100.00");
    t.statement("a", "C1", "2024-02-01", "2024-02-29", "100.00", "100.00");
    expect_balances(t, "a", {{"2024-05-15", "100.00"}, {"2024-07-01", "unknown"}});
}

// Two contracts, statements that overlap and end apart, operations booked days after they were
// performed on both sides of month ends, and sweeps: every day from before the first statement
// to after the last answers alike both ways, by statements and then by snapshots.
TEST(Balance, ManyDaysAtOnceAnswerAsEachDayAlone) {
    TestDb t;
    t.account("a");
    auto s1 = t.statement("a", "C1", "2024-03-01", "2024-03-31", "1000.00", "640.00");
    auto s2 = t.statement("a", "C1", "2024-04-01", "2024-04-30", "640.00", "600.00");
    auto s3 = t.statement("a", "C2", "2024-03-10", "2024-04-15", "0.00", "25.00");
    t.op({.folder = "a", .date = "2024-03-05", .amount = "-100.00", .contract = "C1", .statement = s1});
    t.op({.folder = "a", .date = "2024-03-30", .amount = "-150.00", .book_date = "2024-04-02", .contract = "C1", .statement = s2});
    t.op({.folder = "a", .date = "2024-04-01", .amount = "-60.00", .book_date = "2024-03-31", .contract = "C1", .statement = s1});
    t.op({.folder = "a", .date = "2024-03-20", .amount = "-200.00", .kind = "sweep_to_deposit", .contract = "C1", .statement = s1});
    t.op({.folder = "a", .date = "2024-04-20", .amount = "110.00", .contract = "C1", .statement = s2});
    t.op({.folder = "a", .date = "2024-03-15", .amount = "40.00", .contract = "C2", .statement = s3});
    t.op({.folder = "a", .date = "2024-04-14", .amount = "-15.00", .book_date = "2024-04-16", .contract = "C2", .statement = s3});
    expect_sweep_equals_daily(t, "a", "2024-02-20", "2024-05-10");
    t.snapshot("a", "2024-03-18", "900.00");
    t.snapshot("a", "2024-04-10", "500.00");
    expect_sweep_equals_daily(t, "a", "2024-02-20", "2024-05-10");
}

// Accounts asked together from one read of the operations, of the database or of the book: one by statements, one by snapshots,
// one without either, one that holds a statement of a contract whose operations are stored under
// another account, and an account asked twice. Each answers as it does when asked alone.
TEST(Balance, ManyAccountsAtOnceAnswerAsEachAlone) {
    TestDb t;
    for (const char* folder : {"a", "b", "c", "d"}) t.account(folder);
    auto sa = t.statement("a", "C1", "2024-03-01", "2024-03-31", "1000.00", "800.00");
    auto sd = t.statement("d", "C9", "2024-03-01", "2024-03-31", "50.00", "20.00");
    t.op({.folder = "a", .date = "2024-03-05", .amount = "-100.00", .contract = "C1", .statement = sa});
    t.op({.folder = "a", .date = "2024-03-30", .amount = "-100.00", .book_date = "2024-04-01", .contract = "C1", .statement = sa});
    t.op({.folder = "a", .date = "2024-03-12", .amount = "-30.00", .contract = "C9", .statement = sd});
    t.op({.folder = "a", .date = "2024-03-13", .amount = "-5.00", .kind = "sweep_to_deposit", .contract = "C1", .statement = sa});
    t.op({.folder = "b", .date = "2024-03-07", .amount = "70.00", .contract = "C2"});
    t.snapshot("b", "2024-03-10", "300.00");
    std::vector<std::string> accounts{"a", "b", "c", "d", "a"};
    std::vector<Date> days;
    for (const char* d : {"2024-02-28", "2024-03-06", "2024-03-12", "2024-03-31", "2024-04-02"}) days.push_back(day(d));
    const book::Book book = testing::load_book(t);
    for (const std::vector<book::Op>* ops : {static_cast<const std::vector<book::Op>*>(nullptr), &book.ops}) {
        SCOPED_TRACE(ops ? "the book's operations" : "the database's operations");
        auto together = balances(t.db(), accounts, days, ops);
        ASSERT_TRUE(together) << together.error();
        ASSERT_EQ(together->size(), accounts.size());
        for (std::size_t a = 0; a < accounts.size(); ++a) {
            auto alone = balances(t.db(), accounts[a], days);
            ASSERT_TRUE(alone) << alone.error();
            for (std::size_t i = 0; i < days.size(); ++i)
                EXPECT_EQ(answer((*together)[a][i]), answer((*alone)[i])) << accounts[a] << " " << date::ymd(days[i]);
        }
        EXPECT_EQ(answer((*together)[3][2]), "20.00");  // "d" sees the operation stored under "a"
    }
}

// Stored days that are not plain dates (a time after the day, a text longer than a date, one
// shorter) are compared as text, as the queries compare them, by the sums read in one pass too.
TEST(Balance, OddStoredDaysCompareAsText) {
    TestDb t;
    t.account("a");
    auto s = t.statement("a", "C1", "2024-03-01", "2024-03-31", "100.00", "100.00");
    t.snapshot("a", "2024-03-01", "100.00");
    for (const char* date : {"2024-03-10 23:59", "2024-03-10T23:59:59.999+03:00", "2024-03-1", "2024-03-10",
                             "2024-03-100", "2024-03-09T", "2024-03-11"})
        t.op({.folder = "a", .date = date, .amount = "-1.00", .contract = "C1", .statement = s});
    expect_sweep_equals_daily(t, "a", "2024-03-01", "2024-03-12");
    expect_balances(t, "a", {{"2024-03-09", "100.00"}, {"2024-03-10", "97.00"}, {"2024-03-11", "93.00"}});
}

TEST(Balance, BadStoredDateIsAnError) {
    TestDb t;
    t.account("a");
    t.exec("INSERT INTO snapshot (account, day, amount) VALUES ('a', '10.03.2024', 100)");
    auto got = balance(t.db(), "a", day("2024-03-10"));
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("не дата \"10.03.2024\": ")) << got.error();
}

}  // namespace
}  // namespace vornelok::ledger::balance
