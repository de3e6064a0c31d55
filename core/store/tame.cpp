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
constexpr std::string_view kAccountName = R"sql(
    SELECT a.name FROM contract c JOIN account a ON a.folder = c.account WHERE c.number = ?)sql";

thread_local Ahead* ahead = nullptr;
std::function<void()> judging_hook;

Result<std::string> label_of(const Connection& db, std::int64_t party) {
    Query q = TRY(db.prepare(kPartyLabel));
    TRY(q.bind(1, party));
    if (!TRY(q.step())) return std::string();
    return TRY(q.text(0));
}

// `judge` through the thread's `Ahead`, when one lives.
Status asked(const std::string& question, const std::function<Status()>& judge) {
    auto judged = [&]() -> Status {
        if (judging_hook) judging_hook();
        return judge();
    };
    return ahead ? ahead->ask(question, judged) : judged();
}

Status judge_rules(const Connection& db, std::span<const std::int64_t> ids) {
    ledger::book::Book book = TRY(ledger::book::Book::load(db, TRY(store::registry::load(db))));
    ledger::classify::RuleVerdicts verdicts = ledger::classify::judge_rules(book.book_texts(), book.categories);
    for (std::int64_t id : ids) {
        auto found = std::ranges::find(book.categories.rules, id, &category::Rule::id);
        if (found == book.categories.rules.end()) continue;
        auto index = static_cast<std::size_t>(found - book.categories.rules.begin());
        const Regex& compiled = found->pattern;
        TRY(judge::save_check(
            found->text, compiled, [&](std::string_view text) { return judge::rule_look(compiled, text); },
            verdicts.refused[index] != 0, book.longest_text()));
    }
    return {};
}

Status judge_alias(const Connection& db, std::string_view alias, std::string_view label) {
    vornelok::registry::Registry stored = TRY(store::registry::load(db));
    auto found = std::ranges::find_if(stored.aliases,
                                      [&](const vornelok::registry::Alias& a) { return a.text == alias && a.label == label; });
    if (found == stored.aliases.end()) return {};
    ledger::book::Book book = TRY(ledger::book::Book::load(db, stored));
    const Regex& compiled = found->pattern;
    auto index = static_cast<std::size_t>(found - stored.aliases.begin());
    return judge::save_check(
        alias, compiled, [&](std::string_view text) { return judge::alias_look(compiled, label, text, text.size()); },
        book.aliases_refused[index] != 0, book.longest_text());
}

}  // namespace

Status rules(const Connection& db, std::span<const std::int64_t> ids) {
    if (ids.empty()) return {};
    std::string question = "rules";
    for (std::int64_t id : ids) question += fmt::format(" {}", id);
    return asked(question, [&] { return judge_rules(db, ids); });
}

Status alias(const Connection& db, std::string_view alias, std::string_view label) {
    if (!vornelok::registry::pattern(alias)) return {};
    return asked(fmt::format("alias {}\n{}", alias, label), [&] { return judge_alias(db, alias, label); });
}

Status alias_of(const Connection& db, std::string_view alias, std::optional<std::int64_t> party,
                const std::optional<std::string>& contract) {
    if (party) return tame::alias(db, alias, TRY(label_of(db, *party)));
    if (!contract) return {};
    Query q = TRY(db.prepare(kAccountName));
    TRY(q.bind(1, *contract));
    // An unknown contract is the caller's to refuse.
    if (!TRY(q.step())) return {};
    return tame::alias(db, alias, TRY(q.text(0)));
}

Ahead::Ahead(std::vector<std::pair<std::string, Status>>& answers, Mode mode)
    : answers_(answers), mode_(mode), outer_(ahead) {
    ahead = this;
}

Ahead::~Ahead() { ahead = outer_; }

Status Ahead::ask(const std::string& question, const std::function<Status()>& judge) {
    if (mode_ == Mode::replay) {
        if (next_ < answers_.size() && answers_[next_].first == question) return answers_[next_++].second;
        return judge();
    }
    answers_.emplace_back(question, judge());
    return answers_.back().second;
}

void on_judging(std::function<void()> hook) { judging_hook = std::move(hook); }

}  // namespace vornelok::store::tame
