#include "app/commands/directory.hpp"

#include "app/anon.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"

namespace vornelok::commands::directory {

namespace registry = store::registry;

namespace {

// Refusals before the database is opened; each leaves the cache as it is.
Status guard(const registry::Edit& edit) {
    if (std::holds_alternative<registry::AddContract>(edit)) return fail("договор добавляется только из выписки");
    bool mark = std::holds_alternative<registry::Mark>(edit) || std::holds_alternative<registry::MarkUntracked>(edit);
    if (mark && anon::enabled()) return fail("в обезличенном показе правила замаскированы — метка не записывается");
    // Archiving needs the check that the account's balance is known and zero, a view of the book
    // that is not built yet.
    auto* archive = std::get_if<registry::SetArchived>(&edit);
    if (archive && archive->archived) return fail("команда registry_edit ещё не собрана");
    return {};
}

}  // namespace

Result<std::optional<registry::Edit>> registry_edit(state::AppState& state, const registry::Edit& edit) {
    TRY(guard(edit));
    auto db = TRY(store::schema::connect(paths::database()));
    registry::Applied applied = TRY(registry::apply_undoable(db, edit));
    state.invalidate();
    return std::move(applied.inverse);
}

}  // namespace vornelok::commands::directory
