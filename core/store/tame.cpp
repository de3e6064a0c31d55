#include "core/store/tame.hpp"

#include <algorithm>

#include "core/category/categories.hpp"
#include "core/judge.hpp"
#include "core/ledger/book.hpp"
#include "core/ledger/classify.hpp"
#include "core/registry.hpp"
#include "core/store/registry.hpp"

namespace vornelok::store::tame {

namespace {

using sqlite::Connection;
using sqlite::Query;

constexpr std::string_view kPartyLabel = "SELECT label FROM party WHERE id = ?";

Result<std::string> label_of(const Connection& db, std::int64_t party) {
    Query q = TRY(db.prepare(kPartyLabel));
    TRY(q.bind(1, party));
    if (!TRY(q.step())) return std::string();
    return TRY(q.text(0));
}

// The save check of an alias over the book loaded with `changed`, the registry holding it as
// (`alias`, `label`).
Status alias_in(const Connection& db, const vornelok::registry::Registry& changed, std::string_view alias,
                std::string_view label) {
    auto found = std::ranges::find_if(changed.aliases,
                                      [&](const vornelok::registry::Alias& a) { return a.text == alias && a.label == label; });
    if (found == changed.aliases.end()) return {};
    ledger::book::Book book = TRY(ledger::book::Book::load(db, changed));
    const Regex& compiled = found->pattern;
    auto index = static_cast<std::size_t>(found - changed.aliases.begin());
    return judge::save_check(
        alias, compiled,
        [&](std::string_view text) { return judge::alias_look(compiled, label, text, text.size()); },
        book.aliases_refused[index] != 0, book.longest_text());
}

}  // namespace

Status rule(const Connection& db, std::string_view rule) {
    auto compiled = category::rule_regex(rule);
    if (!compiled) return {};
    ledger::book::Book book = TRY(ledger::book::Book::load(db, TRY(store::registry::load(db))));
    // The rule stored as the newest; its category decides nothing of its cost.
    category::Categories with = book.categories;
    with.rules.insert(with.rules.begin(), category::Rule(*compiled, 0, std::string(rule)));
    ledger::classify::RuleVerdicts verdicts = book.rule_verdicts(with);
    return judge::save_check(rule, *compiled, [&](std::string_view text) { return judge::rule_look(*compiled, text); },
                             verdicts.refused.front() != 0, book.longest_text());
}

Status alias(const Connection& db, std::string_view alias, std::string_view label) {
    if (!vornelok::registry::pattern(alias)) return {};
    nlohmann::json value = TRY(store::registry::to_json(db));
    TRY(store::registry::with_party_alias(value, std::string(label), std::string(alias)));
    auto changed = vornelok::registry::Registry::from_json(value);
    if (!changed) return {};
    return alias_in(db, *changed, alias, label);
}

Status alias_of(const Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract) {
    if (party) return tame::alias(db, alias, TRY(label_of(db, *party)));
    if (!contract || !vornelok::registry::pattern(alias)) return {};
    nlohmann::json value = TRY(store::registry::to_json(db));
    // An unknown contract is the caller's to refuse.
    if (!store::registry::with_contract_alias(value, *contract, std::string(alias))) return {};
    auto changed = vornelok::registry::Registry::from_json(value);
    if (!changed) return {};
    std::string name;
    for (const auto& [number, account] : changed->accounts)
        if (number == *contract) name = account.name;
    return alias_in(db, *changed, alias, name);
}

}  // namespace vornelok::store::tame
