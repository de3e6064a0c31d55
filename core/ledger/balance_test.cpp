#include "core/ledger/balance.hpp"

#include <gtest/gtest.h>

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

void expect_balances(const TestDb& t, const char* account, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(answer(balance(t.db(), account, day(c.day))), c.want);
    }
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
