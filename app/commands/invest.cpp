#include "app/commands/invest.hpp"

#include "core/invest/token.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/invest.hpp"

namespace vornelok::commands::invest {

Result<Json> invest(state::AppState& state) {
    bool connected = TRY(vornelok::invest::token::get(state.options().keychain)).has_value();
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) -> Result<Json> {
        return Json(TRY(view::invest::invest(db, book, connected, state::today(state))));
    });
}

Result<Json> invest_bond(state::AppState& state, const std::string& uid) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    return Json(TRY(view::invest::bond_detail(db, uid, state::today(state))));
}

}  // namespace vornelok::commands::invest
