#include "core/store/tame.hpp"

#include "core/category/categories.hpp"
#include "core/judge.hpp"
#include "core/registry.hpp"

namespace vornelok::store::tame {

namespace {

using sqlite::Connection;
using sqlite::Query;

constexpr std::string_view kTexts = "SELECT DISTINCT description FROM operation";
constexpr std::string_view kPartyLabel = "SELECT label FROM party WHERE id = ?";
constexpr std::string_view kContractName = R"sql(
    SELECT account.name FROM contract JOIN account ON account.folder = contract.account WHERE contract.number = ?)sql";

Status judged(const Connection& db, std::string_view stored, const Regex& compiled, const judge::Looker& look) {
    std::vector<std::string> texts = TRY(book_texts(db));
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return judge::save_check(stored, compiled, look, views);
}

Result<std::string> label_of(const Connection& db, std::string_view sql, const auto& key) {
    Query q = TRY(db.prepare(sql));
    TRY(q.bind(1, key));
    if (!TRY(q.step())) return std::string();
    return TRY(q.text(0));
}

}  // namespace

Result<std::vector<std::string>> book_texts(const Connection& db) {
    Query q = TRY(db.prepare(kTexts));
    std::vector<std::string> out;
    while (TRY(q.step())) out.push_back(TRY(q.text(0)));
    return out;
}

Status rule(const Connection& db, std::string_view rule) {
    auto compiled = category::rule_regex(rule);
    if (!compiled) return {};
    return judged(db, rule, *compiled, [&](std::string_view text) { return judge::rule_look(*compiled, text); });
}

Status alias(const Connection& db, std::string_view alias, std::string_view label) {
    auto compiled = registry::pattern(alias);
    if (!compiled) return {};
    return judged(db, alias, *compiled,
                  [&](std::string_view text) { return judge::alias_look(*compiled, label, text); });
}

Status alias_of(const Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract) {
    std::string label;
    if (party)
        label = TRY(label_of(db, kPartyLabel, *party));
    else if (contract)
        label = TRY(label_of(db, kContractName, *contract));
    return tame::alias(db, alias, label);
}

}  // namespace vornelok::store::tame
