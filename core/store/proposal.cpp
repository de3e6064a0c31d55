#include "core/store/proposal.hpp"

#include "core/store/category.hpp"

namespace vornelok::store::proposal {

namespace {

using sqlite::Connection;
using sqlite::Query;

constexpr std::string_view kList = R"sql(
    SELECT id, created, category, pattern, account, fp, note FROM proposal WHERE status = 'new' ORDER BY id)sql";
constexpr std::string_view kPending = "SELECT COUNT(*) FROM proposal WHERE status = 'new'";
constexpr std::string_view kHasTable = "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'proposal')";
constexpr std::string_view kGet = R"sql(
    SELECT category, pattern, account, fp FROM proposal WHERE id = ? AND status = ?)sql";
constexpr std::string_view kRuleExists = R"sql(
    SELECT EXISTS(SELECT 1 FROM category_rule WHERE category = ? AND pattern = ?))sql";
constexpr std::string_view kManual = "SELECT category FROM op_category WHERE account = ? AND fp = ?";
constexpr std::string_view kSetStatus = "UPDATE proposal SET status = ? WHERE id = ?";
constexpr std::string_view kRemoveNewestRule = R"sql(
    DELETE FROM category_rule
    WHERE id = (SELECT MAX(id) FROM category_rule WHERE category = ? AND pattern = ?))sql";
constexpr std::string_view kClearManual = "DELETE FROM op_category WHERE account = ? AND fp = ?";

constexpr std::string_view kNew = "new";
constexpr std::string_view kApplied = "applied";
constexpr std::string_view kRejected = "rejected";

// The target in columns `at`, `at + 1`, `at + 2` (pattern, account, fp); none for a row that
// proposes nothing whole. A value of another storage class fails like a database error.
Result<std::optional<Target>> target_at(const Query& q, int at) {
    if (auto pattern = TRY(q.optional_text(at))) return Target(Rule{std::move(*pattern)});
    auto account = TRY(q.optional_text(at + 1));
    auto fp = TRY(q.optional_text(at + 2));
    if (!account || !fp) return std::nullopt;
    return Target(Operation{std::move(*account), std::move(*fp)});
}

// One row of `kList`, or none when the other program wrote it damaged.
std::optional<Proposal> listed(const Query& q) {
    auto id = q.integer(0);
    auto created = q.text(1);
    auto category = q.integer(2);
    auto target = target_at(q, 3);
    auto note = q.text(6);
    if (!id || !created || !category || !target || !*target || !note) return std::nullopt;
    return Proposal{*id, std::move(*created), *category, std::move(**target), std::move(*note)};
}

Result<bool> rule_exists(const Connection& db, std::int64_t category, std::string_view pattern) {
    Query q = TRY(db.prepare(kRuleExists));
    TRY(q.bind_all(category, pattern));
    TRY(q.step());
    return TRY(q.integer(0)) != 0;
}

Result<std::optional<std::int64_t>> manual_of(const Connection& db, const Operation& op) {
    Query q = TRY(db.prepare(kManual));
    TRY(q.bind_all(op.account, op.fp));
    if (!TRY(q.step())) return std::nullopt;
    return TRY(q.integer(0));
}

}  // namespace

Result<std::vector<Proposal>> list(const Connection& db) {
    Query q = TRY(db.prepare(kList));
    std::vector<Proposal> out;
    while (TRY(q.step()))
        if (auto row = listed(q)) out.push_back(std::move(*row));
    return out;
}

Result<std::int64_t> pending(const Connection& db) {
    Query q = TRY(db.prepare(kPending));
    TRY(q.step());
    return TRY(q.integer(0));
}

Result<std::int64_t> count(const Connection& db) {
    Query q = TRY(db.prepare(kHasTable));
    TRY(q.step());
    if (TRY(q.integer(0)) == 0) return 0;
    return pending(db);
}

Result<Proposal> get(const Connection& db, std::int64_t id, std::string_view status) {
    Query q = TRY(db.prepare(kGet));
    TRY(q.bind_all(id, status));
    if (!TRY(q.step())) {
        if (status == kNew) return fail("предложения нет — его уже применили или отклонили");
        return fail("предложение не применено — отменять нечего");
    }
    auto category = q.integer(0);
    auto target = target_at(q, 1);
    if (!category || !target || !*target) return fail("предложение повреждено");
    return Proposal{id, "", *category, std::move(**target), ""};
}

Result<registry::Edit> undo_of(const Connection& db, std::int64_t id) {
    Proposal p = TRY(get(db, id, kNew));
    if (auto* rule = std::get_if<Rule>(&p.target))
        return registry::UnapplyProposal{id, !TRY(rule_exists(db, p.category, rule->pattern)), std::nullopt};
    return registry::UnapplyProposal{id, false, TRY(manual_of(db, std::get<Operation>(p.target)))};
}

Status apply(const Connection& db, std::int64_t id) {
    Proposal p = TRY(get(db, id, kNew));
    if (auto* rule = std::get_if<Rule>(&p.target)) {
        if (!TRY(rule_exists(db, p.category, rule->pattern))) TRY(category::add_rule(db, p.category, rule->pattern));
    } else {
        const auto& op = std::get<Operation>(p.target);
        TRY(category::set_manual(db, op.account, op.fp, p.category));
    }
    return db.run(kSetStatus, kApplied, id);
}

Status reject(const Connection& db, std::int64_t id) {
    TRY(get(db, id, kNew));
    return db.run(kSetStatus, kRejected, id);
}

Status unapply(const Connection& db, std::int64_t id, bool remove_rule, std::optional<std::int64_t> previous) {
    Proposal p = TRY(get(db, id, kApplied));
    if (auto* rule = std::get_if<Rule>(&p.target)) {
        if (remove_rule) TRY(db.run(kRemoveNewestRule, p.category, rule->pattern));
    } else {
        const auto& op = std::get<Operation>(p.target);
        if (previous) {
            Status put_back = category::set_manual(db, op.account, op.fp, *previous);
            if (!put_back) return fail(registry::on_constraint(put_back.error(), "FOREIGN KEY", "прежней категории операции уже нет"));
        } else {
            TRY(db.run(kClearManual, op.account, op.fp));
        }
    }
    return db.run(kSetStatus, kNew, id);
}

}  // namespace vornelok::store::proposal
