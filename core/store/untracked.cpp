/*
 * Turns a party into an untracked account, or sets that flag either way, and returns the edit that
 * undoes it. `mark` finds or creates the party by label and adds an alias; `set` works on a known
 * id and can drop the alias an earlier `mark` added. Both read a `Before` ahead of their writes,
 * because the inverse is built from the old flag and bank. Writes made before a refusal are left
 * to the caller to roll back.
 */
#include "core/store/untracked.hpp"

#include "core/store/mark.hpp"
#include "core/store/tame.hpp"
#include "core/text.hpp"

namespace vornelok::store::untracked {

namespace {

using sqlite::Connection;
using sqlite::Query;

// An absent bank is NULL in the table and an empty string in the code: COALESCE maps it on
// reading, NULLIF on writing.
constexpr std::string_view kPartyByLabel = "SELECT id, untracked, COALESCE(bank, '') FROM party WHERE label = ?";
constexpr std::string_view kPartyById = "SELECT owner, untracked, COALESCE(bank, '') FROM party WHERE id = ?";
constexpr std::string_view kMakeUntracked = "UPDATE party SET untracked = 1, bank = NULLIF(?, '') WHERE id = ?";
constexpr std::string_view kInsertParty = "INSERT INTO party(label, untracked, bank) VALUES (?, 1, NULLIF(?, ''))";
constexpr std::string_view kInsertAlias = "INSERT INTO alias(pattern, party) VALUES (?, ?)";
constexpr std::string_view kSetUntracked = "UPDATE party SET untracked = ?, bank = NULLIF(?, '') WHERE id = ?";
// Matching the party as well keeps an alias that belongs to another one.
constexpr std::string_view kDropAlias = "DELETE FROM alias WHERE id = ? AND party = ?";

// What a party was before the change, for its undo.
struct Before {
    std::int64_t id = 0;
    bool owner = false;
    bool untracked = false;
    std::string bank;
};

Result<std::optional<Before>> by_label(const Connection& db, std::string_view label) {
    Query q = TRY(db.prepare(kPartyByLabel));
    TRY(q.bind(1, label));
    if (!TRY(q.step())) return std::nullopt;
    // `owner` is not read here and stays false; `set`, which depends on it, goes through `by_id`.
    return Before{TRY(q.integer(0)), false, TRY(q.integer(1)) != 0, TRY(q.text(2))};
}

Result<std::optional<Before>> by_id(const Connection& db, std::int64_t id) {
    Query q = TRY(db.prepare(kPartyById));
    TRY(q.bind(1, id));
    if (!TRY(q.step())) return std::nullopt;
    return Before{id, TRY(q.integer(0)) != 0, TRY(q.integer(1)) != 0, TRY(q.text(2))};
}

}  // namespace

Result<registry::Edit> mark(const Connection& db, std::string_view label, std::string_view bank,
                            std::string_view pattern) {
    store::mark::Checked checked = TRY(store::mark::check(db, label, pattern));
    std::string_view trimmed_bank = text::trim(bank);
    std::optional<Before> before = TRY(by_label(db, checked.label));
    std::int64_t party = 0;
    if (before) {
        party = before->id;
        TRY(db.run(kMakeUntracked, trimmed_bank, party));
    } else {
        TRY(db.run(kInsertParty, checked.label, trimmed_bank));
        // Read before the alias is inserted, since that insert replaces the last row id.
        party = db.last_insert_rowid();
    }
    if (TRY(store::mark::has_alias(db, party, checked.pattern))) {
        // With the flag and the alias both there already, the mark adds no rule and is refused.
        // With the alias alone only the flag and bank changed, so the inverse names no alias to
        // drop.
        if (before->untracked) return fail("это правило у счёта уже есть");
        return registry::SetUntracked{party, false, before->bank, std::nullopt};
    }
    TRY(db.run(kInsertAlias, checked.pattern, party));
    std::int64_t alias = db.last_insert_rowid();
    // Comes after the insert, as the check looks for the alias among the stored ones.
    TRY(tame::alias(db, checked.pattern, checked.label));
    // A party made here is undone by deleting it; one that existed gets its old flag and bank back
    // and loses just the new alias.
    if (!before) return registry::DeleteParty{party, alias};
    return registry::SetUntracked{party, before->untracked, before->bank, alias};
}

Result<registry::Edit> set(const Connection& db, std::int64_t party, bool untracked, std::string_view bank,
                           std::optional<std::int64_t> drop_alias) {
    std::optional<Before> before = TRY(by_id(db, party));
    if (!before) return fail("стороны нет в справочнике");
    // Only setting the flag is refused for the owner; clearing it goes through.
    if (untracked && before->owner) return fail("владелец — не счёт: его переводы и так свои");
    TRY(db.run(kSetUntracked, untracked ? 1 : 0, text::trim(bank), party));
    if (drop_alias) TRY(db.run(kDropAlias, *drop_alias, party));
    return registry::SetUntracked{party, before->untracked, before->bank, std::nullopt};
}

}  // namespace vornelok::store::untracked
