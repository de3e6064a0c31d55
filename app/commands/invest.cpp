#include "app/commands/invest.hpp"

#include <chrono>

#include "core/invest/ledger.hpp"
#include "core/invest/sync.hpp"
#include "core/invest/token.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/invest.hpp"

namespace vornelok::commands::invest {
namespace {

namespace broker = vornelok::invest;

broker::wire::Instant now() {
    auto time = std::chrono::system_clock::now();
    auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds);
    return broker::wire::Instant{seconds, static_cast<std::int32_t>(nanos.count())};
}

Result<std::string> synchronise(const store::sqlite::Connection& db, broker::api::Api& api, const state::AppState& state) {
    auto counts = TRY(broker::sync::sync(db, api, now()));
    TRY(broker::ledger::post(db, state::today(state)));
    return fmt::format("счетов {}, новых операций {}, позиций {}, облигаций {}", counts.accounts,
                       counts.new_operations, counts.positions, counts.bonds);
}

}  // namespace

Result<std::string> invest_sync(state::AppState& state) {
    auto token = TRY(broker::token::get(state.options().keychain));
    if (!token) return fail("токена нет — подключите Т-Инвестиции");
    broker::api::Curl api(std::move(*token), state.options().broker);
    auto db = TRY(store::schema::connect(paths::database()));
    auto summary = synchronise(db, api, state);
    state.invalidate();
    return summary;
}

Status invest_token(const state::AppState& state, const std::optional<std::string>& token) {
    if (token) return broker::token::set(*token, state.options().keychain);
    return broker::token::remove(state.options().keychain);
}

Result<Json> invest(state::AppState& state) {
    bool connected = TRY(broker::token::get(state.options().keychain)).has_value();
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) -> Result<Json> {
        return Json(TRY(view::invest::invest(db, book, connected, state::today(state))));
    });
}

Result<Json> invest_bond(state::AppState& state, const std::string& uid) {
    auto db = TRY(store::schema::open_readonly(paths::database()));
    return Json(TRY(view::invest::bond_detail(db, uid, state::today(state))));
}

}  // namespace vornelok::commands::invest
