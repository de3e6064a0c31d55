/*
 * Compares an account's entered balances with its operations and statements. snapshot_checks walks
 * neighbouring snapshots and reports those whose amount differs from the previous one plus the
 * operations between; snapshot_entries lists each snapshot with the statements' balance of its
 * day. A failed query ends either call with its error.
 */
#include "core/ledger/snapshots.hpp"

#include <chrono>

#include "core/ledger/balance.hpp"
#include "core/ledger/report.hpp"
#include "core/store.hpp"

namespace vornelok::ledger::snapshots {
namespace {

constexpr auto kHasStatements = R"sql(
    SELECT EXISTS(SELECT 1 FROM statement WHERE account = ?))sql";

// Day, amount and note in one read, so no entry can pair one snapshot's amount with another's note.
constexpr auto kEntries = R"sql(
    SELECT day, amount, COALESCE(note, '') FROM snapshot WHERE account = ? ORDER BY day)sql";

Result<bool> has_statements(const store::sqlite::Connection& db, std::string_view account) {
    store::sqlite::Query query = TRY(db.prepare(kHasStatements));
    TRY(query.bind_all(std::string(account)));
    // EXISTS yields exactly one row, so the step is run for its errors and its result needs no
    // test.
    TRY(query.step());
    return TRY(query.integer(0)) != 0;
}

Result<bool> covered(const store::sqlite::Connection& db, std::string_view account, Date from, Date day) {
    // The earlier snapshot already includes its own day, so cover is needed from the next one:
    // snapshots on 1 and 10 March ask for 2 to 10 March.
    Date first = Date{std::chrono::sys_days{from} + std::chrono::days{1}};
    report::Gaps gaps = TRY(report::coverage_gaps(db, first, day));
    return !gaps.contains(std::string(account));
}

}  // namespace

std::optional<Decimal> SnapshotEntry::mismatch() const {
    if (!statements) return std::nullopt;
    Decimal diff = amount - *statements;
    if (diff.is_zero()) return std::nullopt;
    return diff;
}

Result<std::vector<SnapshotCheck>> snapshot_checks(const store::sqlite::Connection& db, std::string_view account) {
    auto shots = TRY(balance::snapshots(db, account));
    // Needed beside covered(): coverage_gaps lists no account without statements, and a missing
    // entry alone would read as full cover.
    bool statements = TRY(has_statements(db, account));
    std::vector<SnapshotCheck> checks;
    for (std::size_t i = 1; i < shots.size(); ++i) {
        auto [from, previous] = shots[i - 1];
        auto [day, amount] = shots[i];
        // Starts from the previous snapshot's amount, not from the previous expected value, so one
        // discrepancy is not carried into the checks after it.
        Decimal expected = previous + TRY(balance::sum_ops(db, account, from, day));
        if (expected == amount) continue;
        bool is_covered = statements && TRY(covered(db, account, from, day));
        checks.push_back({from, day, expected, amount, is_covered});
    }
    return checks;
}

Result<std::vector<SnapshotEntry>> snapshot_entries(const store::sqlite::Connection& db, std::string_view account) {
    store::sqlite::Query query = TRY(db.prepare(kEntries));
    TRY(query.bind_all(std::string(account)));
    std::vector<SnapshotEntry> entries;
    while (TRY(query.step())) {
        Date day = TRY(store::parse_iso(TRY(query.text(0))));
        Decimal amount = Decimal::from_minor(TRY(query.integer(1)));
        std::string note = TRY(query.text(2));
        // Compared before note is moved from below. The match is exact, so a trailing space makes
        // it false.
        bool from_statement = note == kFromStatementNote;
        entries.push_back({day, amount, std::move(note), std::nullopt, from_statement});
    }
    for (SnapshotEntry& entry : entries)
        entry.statements = TRY(balance::statement_balance(db, account, entry.day));
    return entries;
}

}  // namespace vornelok::ledger::snapshots
