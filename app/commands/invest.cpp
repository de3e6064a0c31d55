#include "app/commands/invest.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/ranges.h>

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

// The counts, with the rows posted into the ledger, then per account what was left out: the rows
// the ledger did not take and a value history that could not be built.
std::string summary(const broker::sync::SyncCounts& counts, const broker::ledger::Posted& posted) {
    std::size_t rows = 0;
    for (const auto& account : posted.rows) rows += account.posted;
    std::vector<std::string> parts{fmt::format("счетов {}, операций в учёте {}, позиций {}, облигаций {}",
                                               counts.accounts, rows, counts.positions, counts.bonds)};
    for (const auto& account : posted.rows)
        if (!account.left_out.empty())
            parts.push_back(broker::ledger::left_out_summary(account));
    for (const auto& missing : counts.no_history)
        parts.push_back(fmt::format("{}: истории стоимости нет — {}", missing.name, missing.why));
    return fmt::format("{}", fmt::join(parts, "; "));
}

Result<std::string> synchronise(const store::sqlite::Connection& db, broker::api::Api& api, const state::AppState& state) {
    auto counts = TRY(broker::sync::sync(db, api, now()));
    auto posted = TRY(broker::ledger::post(db, state::today(state)));
    return summary(counts, posted);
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
