// The edit engine: one transaction per edit that reads what the inverse needs, runs the variant's
// work, proves that the categories and the registry still load, and commits; any failure rolls
// everything back. The transaction takes the write lock when it begins, so an edit never fails
// halfway on a lock another writer holds. An edit that stores a pattern is rehearsed first on a
// copy of the database, outside the lock, for its save checks (core/store/tame.hpp), which load a
// whole book: the lock is held for the writes alone.
#include "core/store/registry_edit.hpp"

#include "core/category/categories.hpp"
#include "core/registry.hpp"
#include "core/store/category.hpp"
#include "core/store/mark.hpp"
#include "core/store/proposal.hpp"
#include "core/store/registry.hpp"
#include "core/store/source.hpp"
#include "core/store/tame.hpp"
#include "core/store/untracked.hpp"

namespace vornelok::store::registry {

namespace {

using sqlite::Connection;
using sqlite::Query;

constexpr std::string_view kAliasRow = "SELECT pattern, party, contract FROM alias WHERE id = ?";
constexpr std::string_view kCardHolder = "SELECT holder FROM card WHERE tail = ?";
constexpr std::string_view kRuleRow = "SELECT category, pattern FROM category_rule WHERE id = ?";

Result<std::optional<Edit>> alias_row(const Connection& db, std::int64_t id) {
    Query q = TRY(db.prepare(kAliasRow));
    TRY(q.bind(1, id));
    if (!TRY(q.step())) return std::nullopt;
    return Edit(RestoreAlias{id, TRY(q.optional_integer(1)), TRY(q.optional_text(2)), TRY(q.text(0))});
}

Result<std::optional<Edit>> card_row(const Connection& db, const std::string& tail) {
    Query q = TRY(db.prepare(kCardHolder));
    TRY(q.bind(1, tail));
    if (!TRY(q.step())) return std::nullopt;
    return Edit(SetCard{tail, TRY(q.text(0))});
}

Result<std::optional<Edit>> rule_row(const Connection& db, std::int64_t id) {
    Query q = TRY(db.prepare(kRuleRow));
    TRY(q.bind(1, id));
    if (!TRY(q.step())) return std::nullopt;
    return Edit(RestoreCategoryRule{id, TRY(q.integer(0)), TRY(q.text(1))});
}

Result<Applied> done(Status status) {
    TRY(std::move(status));
    return Applied{};
}

Result<Applied> undone_by(Status status, std::optional<Edit> inverse) {
    TRY(std::move(status));
    return Applied{std::nullopt, std::move(inverse)};
}

// ---- the work of each variant, with the reads its inverse needs before it ----

Result<Applied> work(const Connection& db, const RenameAccount& e) { return done(rename_account(db, e)); }
Result<Applied> work(const Connection& db, const SetArchived& e) { return done(set_archived(db, e)); }

Result<Applied> work(const Connection& db, const AddContract& e) {
    return Applied{TRY(add_contract(db, e)), std::nullopt};
}

Result<Applied> work(const Connection& db, const AddParty& e) { return done(add_party(db, e)); }
Result<Applied> work(const Connection& db, const UpdateParty& e) { return done(update_party(db, e)); }
Result<Applied> work(const Connection& db, const DeleteParty& e) { return done(delete_party(db, e)); }
Result<Applied> work(const Connection& db, const AddAlias& e) { return done(add_alias(db, e)); }

Result<Applied> work(const Connection& db, const DeleteAlias& e) {
    auto inverse = TRY(alias_row(db, e.id));
    return undone_by(delete_alias(db, e), std::move(inverse));
}

Result<Applied> work(const Connection& db, const SetCard& e) { return done(set_card(db, e)); }

Result<Applied> work(const Connection& db, const DeleteCard& e) {
    auto inverse = TRY(card_row(db, e.tail));
    return undone_by(delete_card(db, e), std::move(inverse));
}

Result<Applied> work(const Connection& db, const Mark& e) {
    return Applied{std::nullopt, TRY(mark::apply(db, e.label, e.pattern))};
}

Result<Applied> work(const Connection& db, const AddCategory& e) {
    std::string name = TRY(name_field(e.name, "название"));
    std::int64_t id = TRY(category::add(db, name, e.kind));
    return Applied{std::nullopt, DeleteCategory{id}};
}

Result<Applied> work(const Connection& db, const UpdateCategory& e) {
    std::string name = TRY(name_field(e.name, "название"));
    return done(category::update(db, e.id, name, e.kind));
}

Result<Applied> work(const Connection& db, const DeleteCategory& e) {
    auto snapshot = TRY(undo::deleted_category(db, e.id));
    std::optional<Edit> inverse;
    if (snapshot) inverse = RestoreCategory{std::move(*snapshot)};
    return undone_by(category::remove(db, e.id), std::move(inverse));
}

Result<Applied> work(const Connection& db, const AddCategoryRule& e) {
    std::string pattern = TRY(nonempty(e.pattern, "правило"));
    std::int64_t id = TRY(category::add_rule(db, e.category, pattern));
    return Applied{std::nullopt, DeleteCategoryRule{id}};
}

Result<Applied> work(const Connection& db, const DeleteCategoryRule& e) {
    auto inverse = TRY(rule_row(db, e.id));
    return undone_by(category::delete_rule(db, e.id), std::move(inverse));
}

Result<Applied> work(const Connection& db, const SetPartyCategory& e) {
    return done(category::set_party(db, e.party, e.category));
}

Result<Applied> work(const Connection& db, const SetSource& e) {
    return done(source::set(db, e.party, e.distribute, e.days));
}

Result<Applied> work(const Connection& db, const MarkUntracked& e) {
    return Applied{std::nullopt, TRY(untracked::mark(db, e.label, e.bank, e.pattern))};
}

Result<Applied> work(const Connection& db, const SetUntracked& e) {
    return Applied{std::nullopt, TRY(untracked::set(db, e.party, e.untracked, e.bank, e.drop_alias))};
}

Result<Applied> work(const Connection& db, const SetOpCategory& e) {
    return done(category::set_op(db, e.operation, e.category));
}

Result<Applied> work(const Connection& db, const ApplyProposal& e) {
    Edit inverse = TRY(proposal::undo_of(db, e.id));
    return undone_by(proposal::apply(db, e.id), std::move(inverse));
}

Result<Applied> work(const Connection& db, const RejectProposal& e) { return done(proposal::reject(db, e.id)); }
Result<Applied> work(const Connection& db, const RestoreAlias& e) { return done(restore_alias(db, e)); }

Result<Applied> work(const Connection& db, const RestoreCategoryRule& e) {
    return done(undo::restore_rule(db, e.id, e.category, e.pattern));
}

Result<Applied> work(const Connection& db, const RestoreCategory& e) {
    return done(undo::restore_category(db, e.category));
}

Result<Applied> work(const Connection& db, const UnapplyProposal& e) {
    return done(proposal::unapply(db, e.id, e.remove_rule, e.previous));
}

// The change stays only when the categories and the registry still load after it.
Status rebuild_check(const Connection& db) {
    TRY(vornelok::category::Categories::load(db));
    nlohmann::json value = TRY(to_json(db));
    auto built = vornelok::registry::Registry::from_json(value);
    if (!built) return fail("справочник не собирается: {}", built.error());
    return {};
}

// The edits that store a pattern, and so run its save check.
bool stores_pattern(const Edit& edit) {
    return std::holds_alternative<AddAlias>(edit) || std::holds_alternative<Mark>(edit) ||
           std::holds_alternative<AddCategoryRule>(edit) || std::holds_alternative<MarkUntracked>(edit) ||
           std::holds_alternative<ApplyProposal>(edit) || std::holds_alternative<RestoreAlias>(edit) ||
           std::holds_alternative<RestoreCategoryRule>(edit) || std::holds_alternative<RestoreCategory>(edit);
}

// Rehearsals of one edit before it is made under the lock with their answers: a writer that commits
// in between sends the edit back to a rehearsal of the database as it now is, and past these the
// checks judge under the lock.
constexpr int kRehearsals = 3;

}  // namespace

Result<Applied> apply_undoable(const Connection& db, const Edit& edit) {
    bool rehearse = stores_pattern(edit);
    for (int round = 0;; ++round) {
        std::vector<std::pair<std::string, Status>> answers;
        std::int64_t judged_at = 0;
        if (rehearse && round < kRehearsals) {
            judged_at = TRY(db.data_version());
            sqlite::Connection copy = TRY(db.copy_in_memory());
            tame::Ahead record(answers, tame::Ahead::Mode::record);
            sqlite::Transaction rehearsal = TRY(sqlite::Transaction::write(copy));
            TRY(apply_within(copy, edit));
        }
        sqlite::Transaction tx = TRY(sqlite::Transaction::write(db));
        if (rehearse && round < kRehearsals && TRY(db.data_version()) != judged_at) continue;
        tame::Ahead replay(answers, tame::Ahead::Mode::replay);
        Applied applied = TRY(apply_within(db, edit));
        TRY(tx.commit());
        return applied;
    }
}

Result<Applied> apply_within(const Connection& db, const Edit& edit) {
    sqlite::Savepoint savepoint = TRY(sqlite::Savepoint::open(db));
    Applied applied = TRY(std::visit([&](const auto& variant) { return work(db, variant); }, edit));
    TRY(rebuild_check(db));
    TRY(savepoint.release());
    return applied;
}

Result<std::optional<std::string>> apply(const Connection& db, const Edit& edit) {
    return TRY(apply_undoable(db, edit)).folder;
}

}  // namespace vornelok::store::registry
