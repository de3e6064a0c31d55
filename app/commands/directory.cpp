#include "app/commands/directory.hpp"

#include "app/anon.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/accounts.hpp"

namespace vornelok::commands::directory {

namespace registry = store::registry;

namespace {

// Refusals before the database is opened; each leaves the cache as it is.
Status guard(const registry::Edit& edit) {
    if (std::holds_alternative<registry::AddContract>(edit)) return fail("договор добавляется только из выписки");
    bool mark = std::holds_alternative<registry::Mark>(edit) || std::holds_alternative<registry::MarkUntracked>(edit);
    if (mark && anon::enabled()) return fail("в обезличенном показе правила замаскированы — метка не записывается");
    return {};
}

// Only an account whose balance is known and zero goes to the archive; the book lock is released
// before the edit is written. Restoring needs no check.
Status archive_check(state::AppState& state, const registry::Edit& edit) {
    auto* archive = std::get_if<registry::SetArchived>(&edit);
    if (!archive || !archive->archived) return {};
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) {
        return view::accounts::archive_check(db, book, archive->folder, state::today(state));
    });
}

}  // namespace

Result<std::optional<registry::Edit>> registry_edit(state::AppState& state, const registry::Edit& edit) {
    TRY(guard(edit));
    TRY(archive_check(state, edit));
    auto db = TRY(store::schema::connect(paths::database()));
    registry::Applied applied = TRY(registry::apply_undoable(db, edit));
    state.invalidate();
    return std::move(applied.inverse);
}

}  // namespace vornelok::commands::directory
