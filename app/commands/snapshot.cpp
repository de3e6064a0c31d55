/*
 * Carries the balance commands from the interface to the store. A write opens its connection,
 * reads the day, then the amount, and stores the row; the first step that fails ends the command
 * with its error.
 */
#include "app/commands/snapshot.hpp"

#include "core/paths.hpp"
#include "core/store.hpp"
#include "core/store/records.hpp"
#include "core/store/schema.hpp"
#include "core/typed_amount.hpp"

namespace vornelok::commands::snapshot {

Result<std::vector<view::snapshots::SnapshotView>> snapshots(std::string_view account) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    return view::snapshots::snapshots(db, account);
}

Status set_snapshot(state::AppState& state, std::string_view account, std::string_view day,
                    std::string_view amount, std::string_view note) {
    auto db = TRY(store::schema::connect(paths::database()));
    Date date = TRY(store::parse_iso(day));
    Decimal value = TRY(typed_amount(amount));
    TRY(store::records::set_snapshot(db, account, date, value, note));
    // Reached only after the store accepted the write, so a refused day or amount leaves the
    // cached book in use.
    state.invalidate();
    return {};
}

Status delete_snapshot(state::AppState& state, std::string_view account, std::string_view day) {
    auto db = TRY(store::schema::connect(paths::database()));
    Date date = TRY(store::parse_iso(day));
    TRY(store::records::delete_snapshot(db, account, date));
    state.invalidate();
    return {};
}

}  // namespace vornelok::commands::snapshot
