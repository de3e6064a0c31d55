/*
 * Turns a label and a pattern into an alias of a party, or refuses with a text for the user.
 * `apply` passes its input through `check` and from then on works with the trimmed copies, so the
 * stored rows match what was checked. It then finds or inserts the party, inserts the alias and
 * answers the edit that undoes this. No transaction is opened here: an error after the first
 * insert leaves rows for the caller to roll back.
 */
#include "core/store/mark.hpp"

#include "core/store/tame.hpp"
#include "core/text.hpp"

namespace vornelok::store::mark {

namespace {

using sqlite::Connection;
using sqlite::Query;

// Shorter pattern bodies match too many unrelated operations.
constexpr std::size_t kMinBody = 3;
constexpr std::string_view kRegexPrefix = "re:";
constexpr std::string_view kPhonePrefix = "phone:";

constexpr std::string_view kOwnerLabel = "SELECT label FROM party WHERE owner = 1";
constexpr std::string_view kAccountNamed = "SELECT EXISTS(SELECT 1 FROM account WHERE name = ?)";
constexpr std::string_view kPartyByLabel = "SELECT id FROM party WHERE label = ?";
constexpr std::string_view kInsertParty = "INSERT INTO party(label) VALUES (?)";
constexpr std::string_view kHasAlias = "SELECT EXISTS(SELECT 1 FROM alias WHERE party = ? AND pattern = ?)";
// Takes the pattern before the party, the reverse of `kHasAlias`, so the two statements need
// different bind orders.
constexpr std::string_view kInsertAlias = "INSERT INTO alias(pattern, party) VALUES (?, ?)";

// Prefixes match by exact case: "re:ab" gives "ab", while "Re:ab" comes back whole.
std::string_view body(std::string_view pattern) {
    if (pattern.starts_with(kRegexPrefix)) return pattern.substr(kRegexPrefix.size());
    if (pattern.starts_with(kPhonePrefix)) return pattern.substr(kPhonePrefix.size());
    return pattern;
}

// Without an owner row no label is refused. The text view is compared while `q` is still alive.
Result<bool> is_owner_label(const Connection& db, std::string_view label) {
    Query q = TRY(db.prepare(kOwnerLabel));
    if (!TRY(q.step())) return false;
    return TRY(q.text_view(0)) == label;
}

Result<bool> is_account_name(const Connection& db, std::string_view label) {
    Query q = TRY(db.prepare(kAccountNamed));
    TRY(q.bind(1, label));
    // EXISTS answers one row in either case, so the step matters here for its errors alone.
    TRY(q.step());
    return TRY(q.integer(0)) != 0;
}

Result<std::optional<std::int64_t>> party_by_label(const Connection& db, std::string_view label) {
    Query q = TRY(db.prepare(kPartyByLabel));
    TRY(q.bind(1, label));
    if (!TRY(q.step())) return std::nullopt;
    return TRY(q.integer(0));
}

}  // namespace

Result<bool> has_alias(const Connection& db, std::int64_t party, std::string_view pattern) {
    Query q = TRY(db.prepare(kHasAlias));
    TRY(q.bind_all(party, pattern));
    TRY(q.step());
    return TRY(q.integer(0)) != 0;
}

Result<Checked> check(const Connection& db, std::string_view label, std::string_view pattern) {
    Checked checked{std::string(text::trim(label)), std::string(text::trim(pattern))};
    if (checked.label.empty()) return fail("пустая метка");
    TRY(registry::short_name(checked.label, "метка"));
    if (checked.label.starts_with('<')) return fail("метки в угловых скобках — служебные (<организация>, <ФИО>)");
    if (text::length(body(checked.pattern)) < kMinBody)
        return fail("правило короче {} знаков совпадёт со случайными операциями", kMinBody);
    if (TRY(is_owner_label(db, checked.label))) return fail("это метка владельца — его операции и так узнаются");
    if (TRY(is_account_name(db, checked.label))) return fail("так называется свой счёт — выберите другую метку");
    return checked;
}

Result<registry::Edit> apply(const Connection& db, std::string_view label, std::string_view pattern) {
    Checked checked = TRY(check(db, label, pattern));
    std::optional<std::int64_t> party = TRY(party_by_label(db, checked.label));
    bool created = !party;
    if (created) {
        TRY(db.run(kInsertParty, checked.label));
        // Read before the alias insert, which replaces the connection's last row id.
        party = db.last_insert_rowid();
    }
    // A party created just above has no aliases yet, so this refusal comes before anything was
    // written.
    if (TRY(has_alias(db, *party, checked.pattern))) return fail("это правило у метки уже есть");
    TRY(db.run(kInsertAlias, checked.pattern, *party));
    std::int64_t alias = db.last_insert_rowid();
    TRY(tame::alias(db, checked.pattern, checked.label));
    // The undo of a new party names its alias too, so a party that has gained other aliases since
    // can be kept.
    if (created) return registry::DeleteParty{*party, alias};
    return registry::DeleteAlias{alias};
}

}  // namespace vornelok::store::mark
