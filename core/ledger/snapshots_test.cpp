/*
 * Checks snapshot_checks and snapshot_entries on databases holding one account. The comparing
 * cases put snapshots of 100.00 and 150.00 nine days apart and vary what lies between them; the
 * entry case sets four snapshots beside one statement. Each case builds its own TestDb, so rows do
 * not add up across cases.
 */
#include "core/ledger/snapshots.hpp"

#include <gtest/gtest.h>

#include "core/testing/db.hpp"

namespace vornelok::ledger::snapshots {
namespace {

using testing::TestDb;

TEST(SnapshotChecks, NoChecksBelowTwoSnapshots) {
    TestDb t;
    t.account("a");
    EXPECT_TRUE(snapshot_checks(t.db(), "a")->empty());
    // A lone first snapshot has no predecessor to be compared with.
    t.snapshot("a", "2024-03-01", "100.00");
    EXPECT_TRUE(snapshot_checks(t.db(), "a")->empty());
}

TEST(SnapshotChecks, ComparesEachSnapshotWithItsPredecessorPlusOperations) {
    struct Case {
        const char* op_date;
        const char* op_amount;
        const char* kind;
        bool fails;
        const char* expected;
    };
    // The operation must supply the missing 50.00: with 40.00 the expected amount is 140.00 and
    // the check fails. The sweep of 50.00 is not counted, so the expected amount stays at 100.00.
    for (const Case& c : std::initializer_list<Case>{
             {"2024-03-05", "50.00", "", false, ""},
             {"2024-03-05", "40.00", "", true, "140.00"},
             {"2024-03-01", "50.00", "", true, "100.00"},  // on the earlier day: not between
             {"2024-03-10", "50.00", "", false, ""},       // on the later day: counted
             {"2024-03-05", "50.00", "sweep_to_deposit", true, "100.00"},
         }) {
        SCOPED_TRACE(std::string(c.op_date) + " " + c.op_amount + " " + c.kind);
        TestDb t;
        t.account("a");
        t.snapshot("a", "2024-03-01", "100.00");
        t.snapshot("a", "2024-03-10", "150.0");
        t.op({.folder = "a", .date = c.op_date, .amount = c.op_amount, .kind = c.kind});
        auto checks = snapshot_checks(t.db(), "a");
        ASSERT_TRUE(checks) << checks.error();
        ASSERT_EQ(checks->size(), c.fails ? 1u : 0u);
        // No check was produced, so front() must not be read.
        if (!c.fails) continue;
        const SnapshotCheck& check = checks->front();
        EXPECT_EQ(check.expected.to_string(), c.expected);
        // Entered as 150.0, printed with two decimals.
        EXPECT_EQ(check.amount.to_string(), "150.00");
        EXPECT_EQ(check.diff(), Decimal::from_minor(15000) - check.expected);
    }
}

TEST(SnapshotChecks, CoveredOnlyWhenStatementsCoverEveryDayBetween) {
    struct Case {
        const char* covered_from;
        bool statements;
        bool covered;
    };
    // No operation is stored, so 100.00 against 150.00 yields a check in each case and just the
    // covered flag varies. The statement's opening is 100.00, not zero, so a start on 3 March
    // leaves 2 March as a gap.
    for (const Case& c : std::initializer_list<Case>{
             {"2024-03-02", false, false},
             {"2024-03-02", true, true},
             {"2024-03-03", true, false},  // 2 March uncovered
         }) {
        SCOPED_TRACE(c.covered_from);
        TestDb t;
        t.account("a");
        t.snapshot("a", "2024-03-01", "100.00");
        t.snapshot("a", "2024-03-10", "150.00");
        if (c.statements) t.statement("a", "C1", c.covered_from, "2024-03-31", "100.00");
        auto checks = snapshot_checks(t.db(), "a");
        ASSERT_TRUE(checks) << checks.error();
        ASSERT_EQ(checks->size(), 1u);
        EXPECT_EQ(checks->front().covered, c.covered);
    }
}

TEST(SnapshotEntries, CarryNotesAndTheStatementsView) {
    TestDb t;
    t.account("a");
    // No operations are stored, so the statements give 100.00 for both 5 and 6 March.
    t.statement("a", "C1", "2024-03-01", "2024-03-31", "100.00", "100.00");
    t.snapshot("a", "2024-02-01", "7.00");
    // The text is spelled out instead of using kFromStatementNote, so a change of that constant
    // makes this case fail.
    t.snapshot("a", "2024-03-05", "100.00", "остаток из выписки");
    // The trailing space alone keeps this from counting as an import's note.
    t.snapshot("a", "2024-03-06", "120.00", "остаток из выписки ");
    t.snapshot("a", "2024-05-01", "1.00", "руками");
    auto entries = snapshot_entries(t.db(), "a");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 4u);
    const auto& e = *entries;
    EXPECT_EQ(e[0].note, "");
    EXPECT_FALSE(e[0].from_statement);
    EXPECT_FALSE(e[0].statements);  // before the statement, opening not zero
    EXPECT_FALSE(e[0].mismatch());
    EXPECT_TRUE(e[1].from_statement);
    EXPECT_EQ(e[1].statements->to_string(), "100.00");
    EXPECT_FALSE(e[1].mismatch());  // equal: absent, never zero
    EXPECT_FALSE(e[2].from_statement);
    // 120.00 entered less 100.00 by the statements.
    EXPECT_EQ(e[2].mismatch()->to_string(), "20.00");
    EXPECT_EQ(e[3].note, "руками");
    // 1 May is after the statement's last day, so there is no balance to compare with.
    EXPECT_FALSE(e[3].statements);
}

}  // namespace
}  // namespace vornelok::ledger::snapshots
