#include "app/state.hpp"

#include "core/paths.hpp"
#include "core/store/backup.hpp"
#include "core/store/registry.hpp"
#include "core/store/schema.hpp"
#include "core/version.hpp"

namespace vornelok::state {

Result<store::sqlite::Connection> AppState::open() { return store::schema::open_readonly(paths::database()); }

Result<ledger::book::Book> AppState::load(const store::sqlite::Connection& db) {
    auto registry = TRY(store::registry::load(db));
    return ledger::book::Book::load(db, registry);
}

void AppState::invalidate() {
    std::lock_guard lock(mutex_);
    if (!poisoned_) book_.reset();
}

void AppState::emit(std::string_view event, const nlohmann::ordered_json& payload) const {
    if (options_.emit) options_.emit(event, payload);
}

Date today(const AppState& state) { return state.options().today.value_or(date::today()); }

Status prepare() {
    TRY(paths::create_data_dir());
    auto database = paths::database();
    TRY(store::backup::before_start(database, version()));
    auto db = TRY(store::schema::connect(database));
    TRY(store::registry::ensure(db, paths::registry()));
    return {};
}

}  // namespace vornelok::state
