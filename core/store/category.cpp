/*
 * Fills the category tables with their defaults and carries out the edits of categories, rules and
 * the choices made for parties and operations. The edits look up what they refer to before
 * writing, or count the changed rows afterwards, so a missing target gives a readable text. No
 * function opens a transaction: several of them run more than one statement and rely on the
 * caller's transaction to keep these together. The last inserted id and the change count belong to
 * the connection, so they are read right after the statement they describe.
 */
#include "core/store/category.hpp"

#include <cstdint>
#include <optional>

#include "core/category/categories.hpp"
#include "core/category/seeds.hpp"
#include "core/store/tame.hpp"

namespace vornelok::store::category {

namespace seeds = vornelok::category::seeds;

namespace {

constexpr std::string_view kInsertCategory = R"sql(
    INSERT INTO category(code, name, kind, position) VALUES (?, ?, ?, ?))sql";

constexpr std::string_view kInsertRule = R"sql(
    INSERT INTO category_rule(category, pattern) VALUES (?, ?))sql";

// The salary category must already exist: without it the subquery gives NULL, and the party would
// lose its old mark and gain no category.
constexpr std::string_view kSalaryParties = R"sql(
    UPDATE party SET category = (SELECT id FROM category WHERE code = 'salary'), incoming = NULL
    WHERE incoming = 'salary')sql";

constexpr std::string_view kCategoryByName = R"sql(
    SELECT id FROM category WHERE name = ?)sql";

// The position is one past the highest, or 1 in an empty table. No code is given, so update and
// remove treat the new category as a user's own.
constexpr std::string_view kAppendCategory = R"sql(
    INSERT INTO category(name, kind, position)
    VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM category)))sql";

constexpr std::string_view kNextPosition = "SELECT COALESCE(MAX(position), 0) + 1 FROM category";
constexpr std::string_view kAddCategory = "INSERT INTO category(name, kind, position) VALUES (?, ?, ?)";
constexpr std::string_view kCodeKind = "SELECT code, kind FROM category WHERE id = ?";
constexpr std::string_view kUpdateCategory = "UPDATE category SET name = ?, kind = ? WHERE id = ?";
constexpr std::string_view kCode = "SELECT code FROM category WHERE id = ?";
constexpr std::string_view kDeleteCategory = "DELETE FROM category WHERE id = ?";
constexpr std::string_view kCategoryExists = "SELECT EXISTS(SELECT 1 FROM category WHERE id = ?)";
constexpr std::string_view kRuleExists = R"sql(
    SELECT EXISTS(SELECT 1 FROM category_rule WHERE category = ? AND pattern = ?))sql";
constexpr std::string_view kDeleteRule = "DELETE FROM category_rule WHERE id = ?";
// The owner's row never matches, so an attempt to change it ends like an unknown party, with zero
// changed rows.
constexpr std::string_view kSetParty = "UPDATE party SET category = ? WHERE id = ? AND owner = 0";
constexpr std::string_view kOperationKey = "SELECT account, fp FROM operation WHERE id = ?";
// An operation has at most one manual category per account and fingerprint; a second choice
// overwrites the first.
constexpr std::string_view kSetManual = R"sql(
    INSERT INTO op_category(account, fp, category) VALUES (?, ?, ?)
    ON CONFLICT(account, fp) DO UPDATE SET category = excluded.category)sql";
constexpr std::string_view kClearManual = "DELETE FROM op_category WHERE account = ? AND fp = ?";

// An empty optional means there is no such name, which seed_v4 must tell apart from a failed
// query.
Result<std::optional<std::int64_t>> category_by_name(const sqlite::Connection& db, std::string_view name) {
    auto query = TRY(db.prepare(kCategoryByName));
    TRY(query.bind_all(name));
    if (!TRY(query.step())) return std::nullopt;
    return TRY(query.integer(0));
}

}  // namespace

Status seed(const sqlite::Connection& db) {
    std::int64_t position = 0;
    for (const seeds::Base& row : seeds::base()) {
        TRY(db.run(kInsertCategory, row.code, row.name, row.kind.text(), position++));
        // The id is taken before the rule is inserted, because that insert would replace it with
        // the rule's own id.
        std::int64_t id = db.last_insert_rowid();
        if (row.rule) TRY(db.run(kInsertRule, id, *row.rule));
    }
    return db.run(kSalaryParties);
}

Status seed_v4(const sqlite::Connection& db) {
    for (const seeds::Addition& row : seeds::additions()) {
        std::optional<std::int64_t> id = TRY(category_by_name(db, row.name));
        if (!id) {
            // Without leave to create the category, its rule is skipped too, and seeding goes on.
            if (!row.create) continue;
            TRY(db.run(kAppendCategory, row.name, row.kind.text()));
            id = db.last_insert_rowid();
        }
        // The pattern is compiled only as a check, so one that does not compile stops the seeding
        // before it is stored.
        TRY(vornelok::category::rule_regex(row.rule));
        TRY(db.run(kInsertRule, *id, row.rule));
    }
    return {};
}

Result<std::int64_t> add(const sqlite::Connection& db, std::string_view name, std::string_view kind) {
    auto parsed = TRY(vornelok::category::Kind::parse(kind));
    auto next = TRY(db.prepare(kNextPosition));
    if (!TRY(next.step())) return fail("база: нет следующего места категории");
    std::int64_t position = TRY(next.integer(0));
    auto inserted = db.run(kAddCategory, name, parsed.text(), position);
    // The table's own constraint detects a duplicate name; only its message is replaced here.
    if (!inserted) return fail(unique(inserted.error()));
    return db.last_insert_rowid();
}

Status update(const sqlite::Connection& db, std::int64_t id, std::string_view name, std::string_view kind) {
    auto parsed = TRY(vornelok::category::Kind::parse(kind));
    auto query = TRY(db.prepare(kCodeKind));
    TRY(query.bind(1, id));
    if (!TRY(query.step())) return fail("категории нет в справочнике");
    // A category with a code is a system one. It may be renamed, but its stored kind must equal
    // the requested one, and remove refuses it altogether.
    bool system = !query.is_null(0);
    if (system && TRY(query.text_view(1)) != parsed.text()) return fail("вид системной категории не меняется");
    auto updated = db.run(kUpdateCategory, name, parsed.text(), id);
    if (!updated) return fail(unique(updated.error()));
    return {};
}

Status remove(const sqlite::Connection& db, std::int64_t id) {
    auto query = TRY(db.prepare(kCode));
    TRY(query.bind(1, id));
    if (!TRY(query.step())) return fail("категории нет в справочнике");
    if (!query.is_null(0)) return fail("системную категорию удалить нельзя — её можно переименовать");
    return db.run(kDeleteCategory, id);
}

Status exists(const sqlite::Connection& db, std::int64_t id) {
    auto query = TRY(db.prepare(kCategoryExists));
    TRY(query.bind(1, id));
    // EXISTS gives one row in either case, so the answer is in the value and not in whether a row
    // came.
    TRY(query.step());
    if (TRY(query.integer(0)) == 0) return fail("категории нет в справочнике");
    return {};
}

// SQLite names the violated constraint in its message, so the word UNIQUE marks a duplicate; other
// errors pass through unchanged.
std::string unique(std::string error) {
    if (error.find("UNIQUE") != std::string::npos) return "такая категория уже есть";
    return error;
}

// The checks run from the category to the pattern to the duplicate. Only the same pair of category
// and pattern is a duplicate, so this check lets one pattern serve two categories.
Result<std::int64_t> add_rule(const sqlite::Connection& db, std::int64_t category, std::string_view pattern) {
    TRY(exists(db, category));
    TRY(vornelok::category::rule_regex(pattern));
    auto query = TRY(db.prepare(kRuleExists));
    TRY(query.bind_all(category, pattern));
    TRY(query.step());
    if (TRY(query.integer(0)) != 0) return fail("такое правило уже есть");
    TRY(db.run(kInsertRule, category, pattern));
    std::int64_t id = db.last_insert_rowid();
    // The new id is passed as a list of one. A failure here comes after the insert, so the caller
    // must roll back to get rid of the rule.
    TRY(tame::rules(db, std::span(&id, 1)));
    return id;
}

Status delete_rule(const sqlite::Connection& db, std::int64_t id) {
    TRY(db.run(kDeleteRule, id));
    if (db.changes() == 0) return fail("правила нет в справочнике");
    return {};
}

Status set_party(const sqlite::Connection& db, std::int64_t party, std::optional<std::int64_t> category) {
    if (category) TRY(exists(db, *category));
    TRY(db.run(kSetParty, category, party));
    // SQLite counts matched rows even when the value stays the same, so setting the current
    // category again is not an error.
    if (db.changes() == 0) return fail("стороны нет в справочнике");
    return {};
}

// The choice is stored under the operation's account and fingerprint, not its id. Clearing needs
// no category check and succeeds even when no choice was stored.
Status set_op(const sqlite::Connection& db, std::int64_t operation, std::optional<std::int64_t> category) {
    auto query = TRY(db.prepare(kOperationKey));
    TRY(query.bind(1, operation));
    if (!TRY(query.step())) return fail("операции нет в базе");
    std::string account = TRY(query.text(0));
    std::string fp = TRY(query.text(1));
    if (!category) return db.run(kClearManual, account, fp);
    TRY(exists(db, *category));
    return set_manual(db, account, fp, *category);
}

// Checks neither the operation nor the category itself; set_op does both before it calls this.
Status set_manual(const sqlite::Connection& db, std::string_view account, std::string_view fp, std::int64_t category) {
    return db.run(kSetManual, account, fp, category);
}

}  // namespace vornelok::store::category
