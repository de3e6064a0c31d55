#include "app/commands/invest.hpp"

#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/invest.hpp"

namespace vornelok::commands::invest {

Result<Json> invest_bond(state::AppState& state, const std::string& uid) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    return Json(TRY(view::invest::bond_detail(db, uid, state::today(state))));
}

}  // namespace vornelok::commands::invest
