// Balance snapshot checks: entered (or imported) balances confronted with the stored operations
// and statements. A check is produced only where a snapshot disagrees with its predecessor plus
// the operations between them; an entry shows each snapshot beside what the statements say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/decimal.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace vornelok::ledger::snapshots {

// The note an import writes on the snapshot it takes from a statement.
inline constexpr std::string_view kFromStatementNote = "остаток из выписки";

struct SnapshotCheck {
    Date from;        // the previous snapshot's day
    Date day;         // the day of the snapshot being judged
    Decimal expected; // previous amount + operations after `from` through `day`
    Decimal amount;   // the judged snapshot's amount
    bool covered;     // statements cover every day after `from` through `day`

    Decimal diff() const { return amount - expected; }
};

struct SnapshotEntry {
    Date day;
    Decimal amount;
    std::string note;
    std::optional<Decimal> statements;  // the statements' balance of the day, when they can tell
    bool from_statement;

    // amount − statements, absent when the statements cannot tell or agree.
    std::optional<Decimal> mismatch() const;
};

Result<std::vector<SnapshotCheck>> snapshot_checks(const store::sqlite::Connection& db, std::string_view account);
Result<std::vector<SnapshotEntry>> snapshot_entries(const store::sqlite::Connection& db, std::string_view account);

}  // namespace vornelok::ledger::snapshots
