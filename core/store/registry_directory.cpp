// The directory edits: accounts, contracts, parties, aliases and cards. Each runs inside the edit
// engine's transaction; a refusal rolls the whole edit back. Patterns are not compiled here: the
// engine's rebuild of the registry refuses one that does not compile.
#include "core/store/registry.hpp"
#include "core/store/registry_edit.hpp"
#include "core/store/tame.hpp"
#include "core/store/undo.hpp"
#include "core/text.hpp"

namespace vornelok::store::registry {

namespace {

using sqlite::Connection;
using sqlite::Query;

// Each of the three probes takes one text and yields one 0 or 1, the shape `exists` relies on.
constexpr std::string_view kPartyLabelTaken = "SELECT EXISTS(SELECT 1 FROM party WHERE label = ?)";
constexpr std::string_view kAccountNameTaken = "SELECT EXISTS(SELECT 1 FROM account WHERE name = ?)";
constexpr std::string_view kFolderTaken = "SELECT EXISTS(SELECT 1 FROM account WHERE folder = ?)";

constexpr std::string_view kRenameAccount = "UPDATE account SET name = ? WHERE folder = ?";
constexpr std::string_view kSetArchived = "UPDATE account SET archived = ? WHERE folder = ?";
constexpr std::string_view kUnarchive = "UPDATE account SET archived = 0 WHERE folder = ?";
constexpr std::string_view kContractAccount = "SELECT account FROM contract WHERE number = ?";
constexpr std::string_view kInsertContract = "INSERT INTO contract(number, account) VALUES (?, ?)";

constexpr std::string_view kInsertParty = "INSERT INTO party(label, incoming) VALUES (?, ?)";
constexpr std::string_view kPartyLabel = "SELECT label FROM party WHERE id = ?";
// The owner's `incoming` is written as NULL whatever the edit carries; for another party the
// second parameter is stored as bound, so "income" ends up as NULL and "refund" as its text.
constexpr std::string_view kUpdateParty = R"sql(
    UPDATE party SET label = ?, incoming = CASE WHEN owner = 1 THEN NULL ELSE ? END WHERE id = ?)sql";
// A card holds its holder as text, not as a party id, so a relabelled party keeps its cards
// through this statement alone. The new label binds first, the old one second.
constexpr std::string_view kMoveCards = "UPDATE card SET holder = ? WHERE holder = ?";
constexpr std::string_view kPartyOwner = "SELECT owner FROM party WHERE id = ?";
constexpr std::string_view kDeleteParty = "DELETE FROM party WHERE id = ?";
// A party a mark created carries nothing of its own beyond that mark's alias.
constexpr std::string_view kPartyBare = R"sql(
    SELECT NOT EXISTS(SELECT 1 FROM alias WHERE party = ?1 AND id <> ?2)
       AND category IS NULL AND distribute = 0 AND pay_days IS NULL
    FROM party WHERE id = ?1)sql";
// The party condition keeps an undo from deleting an alias row that belongs to someone else.
constexpr std::string_view kDeletePartyAlias = "DELETE FROM alias WHERE id = ? AND party = ?";

constexpr std::string_view kInsertAlias = "INSERT INTO alias(pattern, party, contract) VALUES (?, ?, ?)";
constexpr std::string_view kDeleteAlias = "DELETE FROM alias WHERE id = ?";
// Unlike `kInsertAlias` it writes the old id back, so the pattern returns to its former place in
// id order.
constexpr std::string_view kRestoreAlias = "INSERT INTO alias(id, pattern, party, contract) VALUES (?, ?, ?, ?)";

constexpr std::string_view kUpsertCard = R"sql(
    INSERT INTO card(tail, holder) VALUES (?, ?) ON CONFLICT(tail) DO UPDATE SET holder = excluded.holder)sql";
constexpr std::string_view kDeleteCard = "DELETE FROM card WHERE tail = ?";

constexpr std::size_t kCardDigits = 4;

// SELECT EXISTS yields a row even when nothing matches, so the answer of `step` needs no test;
// only its failure matters.
Result<bool> exists(const Connection& db, std::string_view sql, std::string_view key) {
    Query q = TRY(db.prepare(sql));
    TRY(q.bind(1, key));
    TRY(q.step());
    return TRY(q.integer(0)) != 0;
}

// "{} нет в справочнике" when the last statement changed no row.
Status changed(const Connection& db, std::string_view missing) {
    // The count belongs to the latest write on the connection, so this has to run directly after
    // the statement it judges. SQLite counts matched rows, so writing a value the row already had
    // still passes.
    if (db.changes() == 0) return fail("{} нет в справочнике", missing);
    return {};
}

// Compares bytes, so just the ASCII digits pass: "0042" is a tail, "42" fails on size, and a text
// with any other character fails too.
bool card_tail(std::string_view tail) {
    if (tail.size() != kCardDigits) return false;
    for (char c : tail)
        if (c < '0' || c > '9') return false;
    return true;
}

// An empty optional means the contract is unknown; a database failure travels separately as the
// error.
Result<std::optional<std::string>> contract_account(const Connection& db, std::string_view number) {
    Query q = TRY(db.prepare(kContractAccount));
    TRY(q.bind(1, number));
    if (!TRY(q.step())) return std::nullopt;
    return TRY(q.text(0));
}

Result<std::optional<bool>> party_owner(const Connection& db, std::int64_t id) {
    Query q = TRY(db.prepare(kPartyOwner));
    TRY(q.bind(1, id));
    if (!TRY(q.step())) return std::nullopt;
    return TRY(q.integer(0)) != 0;
}

// Undo of a mark that created the party: the party goes when the mark's alias is all it has;
// otherwise only that alias does, so what was added since stays.
Status delete_marked_party(const Connection& db, std::int64_t party, std::int64_t alias) {
    Query q = TRY(db.prepare(kPartyBare));
    TRY(q.bind_all(party, alias));
    // With aliases 7 and 9 on the party, undoing the mark of alias 7 finds 9, so `bare` is false
    // and 7 alone goes. A category, a distribute flag or pay days keep the party in the same way.
    bool bare = TRY(q.step()) && TRY(q.integer(0)) != 0;
    if (bare) return db.run(kDeleteParty, party);
    return db.run(kDeletePartyAlias, alias, party);
}

}  // namespace

// Matches `kind` anywhere in the error text; an error of another sort passes through unchanged, so
// a disk or lock failure is not reported as a duplicate.
std::string on_constraint(std::string error, std::string_view kind, std::string_view message) {
    if (error.find(kind) != std::string::npos) return std::string(message);
    return error;
}

Result<std::string> nonempty(std::string_view text, std::string_view word) {
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) return fail("пустое поле: {}", word);
    return std::string(trimmed);
}

Status short_name(std::string_view name, std::string_view word) {
    if (text::length(name) > kLongestName) return fail("слишком длинное поле: {} — не больше {} знаков", word, kLongestName);
    return {};
}

Result<std::string> name_field(std::string_view text, std::string_view word) {
    // Trimming comes first, so surrounding white space does not count towards the limit.
    std::string name = TRY(nonempty(text, word));
    TRY(short_name(name, word));
    return name;
}

Status label_free(const Connection& db, std::string_view text, bool party_side) {
    if (!TRY(exists(db, party_side ? kPartyLabelTaken : kAccountNameTaken, text))) return {};
    return fail("«{}» уже {} в справочнике — у счёта и стороны названия должны различаться", text,
                party_side ? "сторона" : "счёт");
}

// The outer result carries the refusal and the inner optional the NULL to store; any other text,
// the empty one included, is refused.
Result<std::optional<std::string>> incoming_db(std::string_view text) {
    if (text == "income") return std::nullopt;
    if (text == "refund") return std::string(text);
    return fail("неизвестный вид входящих: {}", text);
}

Result<std::string> new_folder(const Connection& db, std::string_view bank, std::string_view name) {
    std::string base = fmt::format("{}/{}", bank, slug(name));
    std::string candidate = base;
    // Different names can give one slug: two names that leave nothing become "bank/account" and
    // "bank/account-2". A failed probe leaves the function with its error instead of passing for a
    // free folder.
    for (int counter = 2; TRY(exists(db, kFolderTaken, candidate)); ++counter)
        candidate = fmt::format("{}-{}", base, counter);
    return candidate;
}

Status rename_account(const Connection& db, const RenameAccount& edit) {
    std::string name = TRY(name_field(edit.name, "название"));
    TRY(label_free(db, name, true));
    // The folder identifies the account and stays as it is, so contracts, which refer to the
    // folder, remain attached after a rename.
    TRY(db.run(kRenameAccount, name, edit.folder));
    return changed(db, edit.folder);
}

Status set_archived(const Connection& db, const SetArchived& edit) {
    TRY(db.run(kSetArchived, edit.archived ? 1 : 0, edit.folder));
    return changed(db, edit.folder);
}

Result<std::string> add_contract(const Connection& db, const AddContract& edit) {
    std::string number = TRY(nonempty(edit.number, "номер"));
    // The name matters just for a new account. It is trimmed here because `name_field` runs later,
    // and an empty one is refused there.
    if (!edit.folder) TRY(label_free(db, text::trim(edit.name), true));
    // Looked up before the insert so that the refusal can name the account that holds the
    // contract.
    if (auto holder = TRY(contract_account(db, number))) return fail("договор уже в справочнике: счёт {}", *holder);
    if (edit.folder) {
        // A new contract brings an archived account back, and the same update proves that the
        // folder exists before the contract is inserted.
        TRY(db.run(kUnarchive, *edit.folder));
        TRY(changed(db, *edit.folder));
        TRY(db.run(kInsertContract, number, *edit.folder));
        return *edit.folder;
    }
    std::string name = TRY(name_field(edit.name, "название"));
    std::string folder = TRY(new_folder(db, edit.bank, name));
    // `new_folder` has just found the folder free, so this inserts a row rather than updating one.
    TRY(upsert_account(db, folder, edit.bank, name, number, false));
    TRY(db.run(kInsertContract, number, folder));
    return folder;
}

Status add_party(const Connection& db, const AddParty& edit) {
    std::string label = TRY(name_field(edit.label, "метка"));
    TRY(label_free(db, label, false));
    std::optional<std::string> incoming = TRY(incoming_db(edit.incoming));
    Status inserted = db.run(kInsertParty, label, incoming);
    // A repeated label is caught by the table's UNIQUE constraint, not by a query beforehand;
    // `label_free` looked among account names only.
    if (!inserted) return fail(on_constraint(inserted.error(), "UNIQUE", "такая метка уже есть"));
    return {};
}

Status update_party(const Connection& db, const UpdateParty& edit) {
    std::string label = TRY(name_field(edit.label, "метка"));
    TRY(label_free(db, label, false));
    Query q = TRY(db.prepare(kPartyLabel));
    TRY(q.bind(1, edit.id));
    if (!TRY(q.step())) return fail("стороны нет в справочнике");
    // Read before the update, which overwrites the label that the cards are still stored under.
    std::string old_label = TRY(q.text(0));
    std::optional<std::string> incoming = TRY(incoming_db(edit.incoming));
    Status updated = db.run(kUpdateParty, label, incoming, edit.id);
    if (!updated) return fail(on_constraint(updated.error(), "UNIQUE", "такая метка уже есть"));
    // Renaming "A" to "B" moves the cards held by exactly "A"; a party without cards changes no
    // row, which is no error.
    return db.run(kMoveCards, label, old_label);
}

Status delete_party(const Connection& db, const DeleteParty& edit) {
    std::optional<bool> owner = TRY(party_owner(db, edit.id));
    if (!owner) return fail("стороны нет в справочнике");
    // Two tests on one optional: the line above asks whether the party exists, this one whether it
    // is the owner.
    if (*owner) return fail("владельца удалить нельзя");
    if (edit.alias) return delete_marked_party(db, edit.id, *edit.alias);
    return db.run(kDeleteParty, edit.id);
}

Status add_alias(const Connection& db, const AddAlias& edit) {
    std::string pattern = TRY(nonempty(edit.pattern, "псевдоним"));
    Status inserted = db.run(kInsertAlias, pattern, edit.party, edit.contract);
    if (!inserted) return fail(on_constraint(inserted.error(), "CHECK", "псевдоним — либо стороны, либо договора"));
    // Runs after the insert, so the pattern is already in the table when it is judged; a refusal
    // takes the row away with the engine's rollback.
    return tame::alias_of(db, pattern, edit.party, edit.contract);
}

Status delete_alias(const Connection& db, const DeleteAlias& edit) {
    TRY(db.run(kDeleteAlias, edit.id));
    return changed(db, "псевдонима");
}

Status set_card(const Connection& db, const SetCard& edit) {
    std::string tail = TRY(nonempty(edit.tail, "карта"));
    if (!card_tail(tail)) return fail("карта — последние 4 цифры");
    std::string holder = TRY(name_field(edit.holder, "держатель"));
    // A known tail gets the new holder instead of an error. The holder is free text and is not
    // looked up among the parties.
    return db.run(kUpsertCard, tail, holder);
}

Status delete_card(const Connection& db, const DeleteCard& edit) {
    TRY(db.run(kDeleteCard, edit.tail));
    return changed(db, "карты");
}

Status restore_alias(const Connection& db, const RestoreAlias& edit) {
    // A plain insert, so a row that already exists is not overwritten; the failure is reworded for
    // the person undoing.
    Status inserted = db.run(kRestoreAlias, edit.id, edit.pattern, edit.party, edit.contract);
    if (!inserted) return fail(undo::restore_err("правило", inserted.error()));
    // An undo stores the pattern again, in the place its id gives it: the book may refuse now what
    // it took then.
    return tame::alias_of(db, edit.pattern, edit.party, edit.contract);
}

}  // namespace vornelok::store::registry
