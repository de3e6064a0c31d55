#include "app/commands/read.hpp"

#include "app/anon.hpp"
#include "core/paths.hpp"
#include "core/store.hpp"
#include "core/store/schema.hpp"

namespace vornelok::commands::read {

using store::sqlite::Connection;
using ledger::book::Book;

Result<view::overview::Overview> overview(state::AppState& state, std::string_view start, std::string_view end) {
    auto answer = state.with_book([&](const Connection& db, const Book& book) -> Result<view::overview::Overview> {
        Date today = state::today(state);
        Date first = TRY(store::parse_iso(start));
        Date last = TRY(store::parse_iso(end));
        return view::overview::overview(db, book, today, first, last);
    });
    if (!answer || !anon::enabled()) return answer;
    return anon::overview(std::move(*answer));
}

Result<view::completeness::Completeness> completeness(state::AppState& state) {
    bool anonymised = anon::enabled();
    return state.with_book([&](const Connection& db, const Book& book) {
        return view::completeness::completeness(db, book, state::today(state), anonymised);
    });
}

Result<view::operations::OpsPage> operations(state::AppState& state, const view::operations::OpsQuery& query) {
    return state.with_book([&](const Connection& db, const Book& book) -> Result<view::operations::OpsPage> {
        auto page = TRY(view::operations::operations(db, book, query));
        if (!anon::enabled()) return page;
        return anon::operations(std::move(page), book);
    });
}

Result<view::analytics::Analytics> analytics(state::AppState& state, std::string_view start, std::string_view end) {
    bool anonymised = anon::enabled();
    return state.with_book([&](const Connection& db, const Book& book) -> Result<view::analytics::Analytics> {
        Date first = TRY(store::parse_iso(start));
        Date last = TRY(store::parse_iso(end));
        return view::analytics::analytics(db, book, first, last, anonymised);
    });
}

Result<std::vector<view::accounts::Point>> history(std::string_view account, std::string_view from, std::string_view to) {
    Connection db = TRY(store::schema::open_readonly(paths::database()));
    Date first = TRY(store::parse_iso(from));
    Date last = TRY(store::parse_iso(to));
    return view::accounts::history(db, account, first, last);
}

}  // namespace vornelok::commands::read
