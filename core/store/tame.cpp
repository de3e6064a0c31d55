/*
 * Judges a pattern after an edit has stored it, by loading the book that now holds it and looking
 * at the verdicts over all its patterns. The public checks build a question string and pass it
 * with a judging closure to `asked`, which goes through the thread's `Ahead` or judges at once.
 * The pointer `ahead` links the two: the constructor sets it and the destructor puts back the
 * outer one, so nested objects must end in reverse order, on the thread that made them. A rule or
 * alias not found in the book passes.
 */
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

// Null while no `Ahead` lives on this thread. Being per thread, a rehearsal on one thread never
// catches the checks of another.
thread_local Ahead* ahead = nullptr;
// One for the whole process and without a lock, so it must be set while no check is running.
std::function<void()> judging_hook;

// A party that does not exist gives an empty label, not a failure.
Result<std::string> label_of(const Connection& db, std::int64_t party) {
    Query q = TRY(db.prepare(kPartyLabel));
    TRY(q.bind(1, party));
    if (!TRY(q.step())) return std::string();
    return TRY(q.text(0));
}

// `judge` through the thread's `Ahead`, when one lives.
Status asked(const std::string& question, const std::function<Status()>& judge) {
    // The hook sits inside the closure, so an answer taken from a replay does not call it.
    auto judged = [&]() -> Status {
        if (judging_hook) judging_hook();
        return judge();
    };
    return ahead ? ahead->ask(question, judged) : judged();
}

bool among(std::span<const std::int64_t> ids, std::int64_t id) { return std::ranges::find(ids, id) != ids.end(); }

// Whether the book, its rules judged as `verdicts`, sets aside a rule other than those of `ids`
// that it keeps without them. Judged again without them only when it sets one aside at all.
bool sets_aside_more(const ledger::book::Book& book, const ledger::classify::RuleVerdicts& verdicts,
                     std::span<const std::int64_t> ids) {
    // `added` runs parallel to the book's rules. With rules 4, 7, 9 and `ids` {7} it is 0, 1, 0:
    // verdicts setting aside only rule 7 end here, while one setting aside rule 4 leads to the
    // second judging.
    std::vector<char> added;
    bool other_aside = false;
    for (std::size_t j = 0; j < book.categories.rules.size(); ++j) {
        added.push_back(among(ids, book.categories.rules[j].id));
        other_aside = other_aside || (verdicts.aside[j] && !added.back());
    }
    if (!other_aside) return false;
    // The shortened copy shifts the positions of the later rules, so `added` goes along with both
    // verdict lists to tell which entries of the full one have no counterpart.
    category::Categories without = book.categories;
    std::erase_if(without.rules, [&](const category::Rule& rule) { return among(ids, rule.id); });
    std::vector<char> before = ledger::classify::judge_rules(book.book_texts(), without).aside;
    return ledger::classify::sets_aside_more(verdicts.aside, before, added);
}

// `more` is one answer for the whole batch: when the rules of `ids` together push out another
// rule, none of them counts as kept. The first refusal ends the loop.
Status judge_rules(const Connection& db, std::span<const std::int64_t> ids) {
    ledger::book::Book book = TRY(ledger::book::Book::load(db, TRY(store::registry::load(db))));
    ledger::classify::RuleVerdicts verdicts = ledger::classify::judge_rules(book.book_texts(), book.categories);
    bool more = sets_aside_more(book, verdicts, ids);
    for (std::int64_t id : ids) {
        auto found = std::ranges::find(book.categories.rules, id, &category::Rule::id);
        if (found == book.categories.rules.end()) continue;
        auto index = static_cast<std::size_t>(found - book.categories.rules.begin());
        const Regex& compiled = found->pattern;
        TRY(judge::save_check(
            found->text, compiled, [&](std::string_view text) { return judge::rule_look(compiled, text); },
            !verdicts.refused[index] && !verdicts.aside[index] && !more, book.longest_text()));
    }
    return {};
}

// Whether the book sets aside a pattern other than its alias `index`.
bool sets_aside_another(const ledger::book::Book& book, std::size_t index) {
    // The alias verdicts came with the loaded book, so they are looked at first; the rules have to
    // be judged for this. All rules count, since the alias being checked is not among them.
    for (std::size_t j = 0; j < book.aliases_aside.size(); ++j)
        if (j != index && book.aliases_aside[j]) return true;
    std::vector<char> rules = book.rule_verdicts(book.categories).aside;
    return std::ranges::find(rules, char{1}) != rules.end();
}

Status judge_alias(const Connection& db, std::string_view alias, std::string_view label) {
    vornelok::registry::Registry stored = TRY(store::registry::load(db));
    // The newest of the party's aliases so written: one may be stored twice.
    auto found = stored.aliases.end();
    // The strict `>` keeps the earlier of two aliases with an equal `collected`.
    for (auto a = stored.aliases.begin(); a != stored.aliases.end(); ++a)
        if (a->text == alias && a->label == label && (found == stored.aliases.end() || a->collected > found->collected))
            found = a;
    if (found == stored.aliases.end()) return {};
    ledger::book::Book book = TRY(ledger::book::Book::load(db, stored));
    const Regex& compiled = found->pattern;
    // The position in `stored.aliases` also indexes the book's alias verdicts, which holds because
    // the book was loaded from this same `stored`.
    auto index = static_cast<std::size_t>(found - stored.aliases.begin());
    bool kept = !book.aliases_refused[index] && !book.aliases_aside[index];
    // The book as it was before the alias was stored, judged only when this one sets another aside.
    if (kept && sets_aside_another(book, index))
        kept = !book.sets_aside_more_than(TRY(ledger::book::Book::load(db, stored, 0, index)), index);
    return judge::save_check(
        alias, compiled, [&](std::string_view text) { return judge::alias_look(compiled, label, text, text.size()); },
        kept, book.longest_text());
}

}  // namespace

// The ids 3 and 5 ask "rules 3 5". Replay compares the text, so the real edit must pass the same
// ids in the same order. An empty list asks nothing and takes up no turn.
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

// A party wins over a contract when both are given; with neither there is nothing to check. A
// contract's alias is judged under the name of its account.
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

// `answers` is held by reference and must outlive this object: the recording one fills it and the
// replaying one reads it.
Ahead::Ahead(std::vector<std::pair<std::string, Status>>& answers, Mode mode)
    : answers_(answers), mode_(mode), outer_(ahead) {
    ahead = this;
}

Ahead::~Ahead() { ahead = outer_; }

Status Ahead::ask(const std::string& question, const std::function<Status()>& judge) {
    if (mode_ == Mode::replay) {
        // The turn moves on only when the question matches. If "rules 3" is kept and "rules 8" is
        // asked first, that one is judged afresh and "rules 3" still finds its answer afterwards.
        if (next_ < answers_.size() && answers_[next_].first == question) return answers_[next_++].second;
        return judge();
    }
    // Refusals are kept like successes, so a replay refuses with the same error.
    answers_.emplace_back(question, judge());
    return answers_.back().second;
}

void on_judging(std::function<void()> hook) { judging_hook = std::move(hook); }

}  // namespace vornelok::store::tame
