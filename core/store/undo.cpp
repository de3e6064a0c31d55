/*
 * Copies a category and the rows that point at it into a plain value, and writes that value back
 * under the old ids. `deleted_category` has to run while the rows still exist. The restore inserts
 * the category first, then what refers to it, and has the rules judged last by `tame::rules`,
 * which looks them up among the stored ones. No transaction is opened here, so after a failure
 * halfway the earlier writes are the caller's to roll back.
 */
#include "core/store/undo.hpp"

#include "core/category/kind.hpp"
#include "core/store/tame.hpp"

namespace vornelok::store::undo {

namespace {

using sqlite::Connection;
using sqlite::Query;

constexpr std::string_view kCategory = "SELECT name, kind, position FROM category WHERE id = ?";
constexpr std::string_view kRules = "SELECT id, pattern FROM category_rule WHERE category = ? ORDER BY id";
constexpr std::string_view kChoices = "SELECT account, fp FROM op_category WHERE category = ?";
constexpr std::string_view kParties = "SELECT id FROM party WHERE category = ? ORDER BY id";
constexpr std::string_view kProposals = R"sql(
    SELECT id, created, pattern, account, fp, note, status FROM proposal WHERE category = ? ORDER BY id)sql";

constexpr std::string_view kInsertCategory = "INSERT INTO category(id, name, kind, position) VALUES (?, ?, ?, ?)";
constexpr std::string_view kInsertRule = "INSERT INTO category_rule(id, category, pattern) VALUES (?, ?, ?)";
// Only a clash on (account, fp) is passed over, which leaves a choice made since the deletion in
// place; another constraint error still fails the restore.
constexpr std::string_view kInsertChoice = R"sql(
    INSERT INTO op_category(account, fp, category) VALUES (?, ?, ?) ON CONFLICT(account, fp) DO NOTHING)sql";
// A party given another category since the deletion does not match, and an update that matches no
// row is no error.
constexpr std::string_view kLinkParty = "UPDATE party SET category = ? WHERE id = ? AND category IS NULL";
constexpr std::string_view kInsertProposal = R"sql(
    INSERT OR IGNORE INTO proposal(id, created, category, pattern, account, fp, note, status)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?))sql";

// Every row of `sql` bound to `id`, each turned into one value by `row`.
template <class Row>
Status read_rows(const Connection& db, std::string_view sql, std::int64_t id, Row&& row) {
    // The first failure of the bind, a step or `row` ends the reading and is returned, with the
    // rows read so far already handed over.
    Query q = TRY(db.prepare(sql));
    TRY(q.bind(1, id));
    while (TRY(q.step())) TRY(row(q));
    return {};
}

// Needs `snapshot.id` set and the lists empty, as rows are only appended.
Status read_hangers(const Connection& db, DeletedCategory& snapshot) {
    TRY(read_rows(db, kRules, snapshot.id, [&](const Query& q) -> Status {
        snapshot.rules.emplace_back(TRY(q.integer(0)), TRY(q.text(1)));
        return {};
    }));
    TRY(read_rows(db, kChoices, snapshot.id, [&](const Query& q) -> Status {
        snapshot.ops.push_back({TRY(q.text(0)), TRY(q.text(1))});
        return {};
    }));
    TRY(read_rows(db, kParties, snapshot.id, [&](const Query& q) -> Status {
        snapshot.parties.push_back(TRY(q.integer(0)));
        return {};
    }));
    return read_rows(db, kProposals, snapshot.id, [&](const Query& q) -> Status {
        // The values fill `ProposalRow` by position, so the column order of `kProposals` and the
        // field order of the struct must change together. The category is not read, being the
        // snapshot's own id.
        snapshot.proposals.push_back({TRY(q.integer(0)), TRY(q.text(1)), TRY(q.optional_text(2)),
                                      TRY(q.optional_text(3)), TRY(q.optional_text(4)), TRY(q.text(5)),
                                      TRY(q.text(6))});
        return {};
    });
}

}  // namespace

Result<std::optional<DeletedCategory>> deleted_category(const Connection& db, std::int64_t id) {
    DeletedCategory snapshot;
    snapshot.id = id;
    {
        Query q = TRY(db.prepare(kCategory));
        TRY(q.bind(1, id));
        if (!TRY(q.step())) return std::nullopt;
        snapshot.name = TRY(q.text(0));
        snapshot.kind = TRY(q.text(1));
        snapshot.position = TRY(q.integer(2));
    }
    TRY(read_hangers(db, snapshot));
    return snapshot;
}

// Goes by the words SQLite puts in its message: "UNIQUE constraint failed: category.name" with
// `what` "категорию" gives "категорию уже возвращено или занято". An error with neither word
// passes through unchanged.
std::string restore_err(std::string_view what, std::string_view error) {
    if (error.find("FOREIGN KEY") != std::string_view::npos)
        return fmt::format("{} не вернуть: то, к чему оно относилось, уже удалено", what);
    if (error.find("UNIQUE") != std::string_view::npos) return fmt::format("{} уже возвращено или занято", what);
    return std::string(error);
}

namespace {

// Leaves the pattern unjudged, so that a category can put all its rules back before the check.
Status insert_rule(const Connection& db, std::int64_t id, std::int64_t category, std::string_view pattern) {
    Status inserted = db.run(kInsertRule, id, category, pattern);
    if (!inserted) return fail(restore_err("правило", inserted.error()));
    return {};
}

}  // namespace

Status restore_rule(const Connection& db, std::int64_t id, std::int64_t category, std::string_view pattern) {
    TRY(insert_rule(db, id, category, pattern));
    // An undo stores the rule again, in the place its id gives it: the book may refuse now what it
    // took then.
    return tame::rules(db, std::span(&id, 1));
}

Status restore_category(const Connection& db, const DeletedCategory& snapshot) {
    // Parsed before the first write, so an unknown kind is refused with nothing inserted.
    auto kind = TRY(vornelok::category::Kind::parse(snapshot.kind));
    Status inserted = db.run(kInsertCategory, snapshot.id, snapshot.name, kind.text(), snapshot.position);
    if (!inserted) return fail(restore_err("категорию", inserted.error()));
    std::vector<std::int64_t> rules;
    // The ids are gathered for one check of the whole set: judged one by one, the early rules
    // would be weighed against a book still lacking the later ones.
    for (const auto& [id, pattern] : snapshot.rules) {
        TRY(insert_rule(db, id, snapshot.id, pattern));
        rules.push_back(id);
    }
    for (const ManualChoice& choice : snapshot.ops) TRY(db.run(kInsertChoice, choice.account, choice.fp, snapshot.id));
    for (std::int64_t party : snapshot.parties) TRY(db.run(kLinkParty, snapshot.id, party));
    // Each proposal gets `snapshot.id` as its category, and one whose old id is taken is skipped
    // without an error.
    for (const ProposalRow& row : snapshot.proposals)
        TRY(db.run(kInsertProposal, row.id, row.created, snapshot.id, row.pattern, row.account, row.fp, row.note,
                   row.status));
    // The rules judged once all are back, as the book will hold them.
    return tame::rules(db, rules);
}

}  // namespace vornelok::store::undo
