/*
 * Formats the balance entries of one account for display and writes them as JSON. The ledger
 * supplies the entries, `snapshots` turns their days and amounts into texts, and `to_json` writes
 * those as they are.
 */
#include "core/view/snapshots.hpp"

#include <algorithm>

#include "core/ledger/snapshots.hpp"
#include "core/store.hpp"
#include "core/view.hpp"

namespace vornelok::view::snapshots {

Result<std::vector<SnapshotView>> snapshots(const store::sqlite::Connection& db, std::string_view account) {
    auto entries = TRY(ledger::snapshots::snapshot_entries(db, account));
    std::vector<SnapshotView> views;
    views.reserve(entries.size());
    // The flag comes from comparing the note's text, so changing that constant changes which
    // entries count as taken from a statement.
    for (const auto& e : entries)
        views.push_back({.day = store::iso(e.day),
                         .amount = money(e.amount),
                         .note = e.note,
                         .from_statement = e.note == ledger::snapshots::kFromStatementNote,
                         .statements = money(e.statements),
                         .mismatch = money(e.mismatch())});
    // Newest first depends on the ledger returning the oldest first.
    std::reverse(views.begin(), views.end());
    return views;
}

void to_json(Json& out, const SnapshotView& v) {
    out = Json{{"day", v.day},
               {"amount", v.amount},
               {"note", v.note},
               {"from_statement", v.from_statement},
               {"statements", nullable(v.statements)},
               {"mismatch", nullable(v.mismatch)}};
}

}  // namespace vornelok::view::snapshots
