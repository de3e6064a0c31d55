/*
 * Answers questions about the directory from the cached book and writes edits to it. The reads run
 * a view inside `with_book` and, when the anonymised display is on, mask the answer before
 * returning it. `registry_edit` goes the other way: `guard` and `archive_check` may refuse the
 * edit, then it is applied on a connection of its own, and the cached book is invalidated so that
 * later reads see the change.
 */
#include "app/commands/directory.hpp"

#include "app/anon.hpp"
#include "core/paths.hpp"
#include "core/store/schema.hpp"
#include "core/view/accounts.hpp"
#include "core/view/proposals.hpp"

namespace vornelok::commands::directory {

namespace registry = store::registry;

using ledger::book::Book;
using store::sqlite::Connection;

namespace {

// Refusals before the database is opened; each leaves the cache as it is.
Status guard(const registry::Edit& edit) {
    if (std::holds_alternative<registry::AddContract>(edit)) return fail("договор добавляется только из выписки");
    // Both kinds of mark count, with or without tracking; other edits pass even while the display
    // is anonymised.
    bool mark = std::holds_alternative<registry::Mark>(edit) || std::holds_alternative<registry::MarkUntracked>(edit);
    if (mark && anon::enabled()) return fail("в обезличенном показе правила замаскированы — метка не записывается");
    return {};
}

// Only an account whose balance is known and zero goes to the archive; the book lock is released
// before the edit is written. Restoring needs no check.
Status archive_check(state::AppState& state, const registry::Edit& edit) {
    // `get_if` gives null for any other kind of edit, so those and a restore return here without
    // touching the book.
    auto* archive = std::get_if<registry::SetArchived>(&edit);
    if (!archive || !archive->archived) return {};
    return state.with_book([&](const store::sqlite::Connection& db, const ledger::book::Book& book) {
        return view::accounts::archive_check(db, book, archive->folder, state::today(state));
    });
}

}  // namespace

Result<view::directory::Directory> directory(state::AppState& state) {
    return state.with_book([&](const Connection& db, const Book& book) -> Result<view::directory::Directory> {
        auto answer = TRY(view::directory::directory(db, book));
        if (!anon::enabled()) return answer;
        // The view's proposals carry statement texts; these carry the processed ones.
        answer.proposals = TRY(view::proposals::proposals(db, book, false));
        return anon::directory(std::move(answer));
    });
}

Result<view::mark::MarkPreview> mark_preview(state::AppState& state, std::string_view label, std::string_view pattern) {
    return state.with_book([&](const Connection& db, const Book& book) -> Result<view::mark::MarkPreview> {
        auto answer = TRY(view::mark::mark_preview(db, book, label, pattern));
        if (!anon::enabled()) return answer;
        // The masking needs the book as well as the answer, so it happens inside the callback,
        // where the reference is at hand.
        return anon::mark_preview(std::move(answer), book);
    });
}

Result<std::vector<view::mark::MarkSuggestion>> mark_suggest(state::AppState& state, std::int64_t id) {
    auto answer = state.with_book([&](const Connection&, const Book& book) { return view::mark::mark_suggest(book, id); });
    // A failure and an answer that needs no masking both go back unchanged. The masking below
    // works on the suggestions alone, so it can wait until `with_book` has returned.
    if (!answer || !anon::enabled()) return answer;
    return anon::suggestions(std::move(*answer));
}

Result<view::untracked::UntrackedPreview> untracked_preview(state::AppState& state, std::string_view label,
                                                            std::string_view pattern) {
    return state.with_book([&](const Connection& db, const Book& book) -> Result<view::untracked::UntrackedPreview> {
        auto answer = TRY(view::untracked::untracked_preview(db, book, label, pattern));
        if (!anon::enabled()) return answer;
        // The masking applies to the nested `preview`; the other fields of the answer stay as the
        // view gave them.
        answer.preview = anon::mark_preview(std::move(answer.preview), book);
        return answer;
    });
}

Result<std::vector<view::mark::MarkSuggestion>> untracked_suggest(state::AppState& state,
                                                                  const std::vector<std::int64_t>& ids) {
    auto answer = state.with_book([&](const Connection&, const Book& book) -> Result<std::vector<view::mark::MarkSuggestion>> {
        return view::untracked::untracked_suggest(book, ids);
    });
    if (!answer || !anon::enabled()) return answer;
    return anon::suggestions(std::move(*answer));
}

Result<view::category_effect::CategoryEffect> category_rule_preview(state::AppState& state, std::int64_t category,
                                                                    std::string_view pattern) {
    return state.with_book([&](const Connection&, const Book& book) -> Result<view::category_effect::CategoryEffect> {
        // Here the display mode goes into the view as a flag, false while anonymised, instead of
        // the answer being rewritten afterwards.
        return view::category_effect::rule_preview(book, pattern, category, !anon::enabled());
    });
}

Result<std::optional<registry::Edit>> registry_edit(state::AppState& state, const registry::Edit& edit) {
    // The order matters: the two checks come before the connection is opened, and each `TRY`
    // returns on failure, so a refused or failed edit does not reach `invalidate`.
    TRY(guard(edit));
    TRY(archive_check(state, edit));
    auto db = TRY(store::schema::connect(paths::database()));
    registry::Applied applied = TRY(registry::apply_undoable(db, edit));
    state.invalidate();
    // The inverse is a member of `applied`, which a return would copy without the explicit move.
    // It may be empty, when the edit has no undo.
    return std::move(applied.inverse);
}

}  // namespace vornelok::commands::directory
