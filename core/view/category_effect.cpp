/*
 * Previews a category change by classifying the same operations twice and comparing the results.
 * `effect` builds the changed category set, judges its rules, finds the matched operations and
 * their possible other legs, and returns pairs of before and after. `category_effect` turns these
 * pairs into counts and a short list of changes, and `rule_preview` leads typed text into the same
 * path. The book is taken as const throughout, so the preview works on copies.
 */
#include "core/view/category_effect.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>

#include "core/judge.hpp"
#include "core/ledger/classify.hpp"
#include "core/store.hpp"
#include "core/text.hpp"

namespace vornelok::view::category_effect {

using ledger::book::Book;
using ledger::book::Op;

namespace {

constexpr std::size_t kChanges = 5;

// Which operations a change reaches. Pattern answers are kept per distinct text of the call.
class Matcher {
public:
    // A rule's change reaches the texts its pattern (`rule`, compiled) matches.
    Matcher(const Target& target, const Regex* rule) {
        // The kind of target decides which field is set, and `matches` later branches on
        // `operation_`. The compiled rule is borrowed, so it has to outlive the matcher.
        if (std::holds_alternative<store::proposal::Rule>(target))
            rule_ = rule;
        else
            operation_ = std::get<store::proposal::Operation>(target);
    }

    bool matches(const Op& op) {
        if (operation_) return op.account() == operation_->account && op.fp() == operation_->fp;
        // One matching text is enough. The loop stops at the first hit, so later texts are not
        // tried.
        for (std::string_view text : {op.stored_description(), op.description(), op.party()})
            if (text_matches(text)) return true;
        return false;
    }

private:
    bool text_matches(std::string_view text) {
        // An empty text never matches, even for a pattern that would accept the empty string.
        if (text.empty()) return false;
        // The false is a placeholder that the next line overwrites for a new text. One lookup both
        // finds a known answer and makes room for a new one, so the pattern runs once per distinct
        // text.
        auto [known, added] = answers_.try_emplace(text, false);
        if (added) known->second = rule_->matches(text);
        return known->second;
    }

    const Regex* rule_ = nullptr;
    std::optional<store::proposal::Operation> operation_;
    // Keys point into the book's texts, which outlive the call.
    std::unordered_map<std::string_view, bool> answers_;
};

// The rules of `changed` (the book's with the target's rule as the newest) as the book would judge
// them; the save check of the new rule answers first: the book must keep it, and every rule it
// keeps now.
Result<std::vector<char>> judged_rules(const Book& book, const category::Categories& changed,
                                       const store::proposal::Rule& rule) {
    ledger::classify::RuleVerdicts verdicts = book.rule_verdicts(changed);
    // The new rule goes first in `changed`.
    std::vector<char> added(verdicts.aside.size(), 0);
    // Marks the first place as the new rule, so that the comparison with the book's current
    // verdicts can tell it from the rules that were there before.
    added.front() = 1;
    bool kept = !verdicts.refused.front() && !verdicts.aside.front() &&
                !ledger::classify::sets_aside_more(verdicts.aside, book.rule_verdicts(book.categories).aside, added);
    const Regex& compiled = changed.rules.front().pattern;
    // The longest text is measured over the whole book, not only over matching operations, and
    // stays 0 when the book has no texts.
    std::size_t longest = 0;
    for (std::string_view text : book.texts) longest = std::max(longest, text::length(text));
    TRY(judge::save_check(rule.pattern, compiled,
                          [&](std::string_view text) { return judge::rule_look(compiled, text); }, kept, longest));
    // The move is needed because a member of a local is not moved on return by itself.
    return std::move(verdicts.aside);
}

Result<category::Categories> changed_categories(const Book& book, std::int64_t category, const Target& target) {
    if (const auto* rule = std::get_if<store::proposal::Rule>(&target))
        return book.categories.with_rule(rule->pattern, category);
    const auto& op = std::get<store::proposal::Operation>(target);
    return book.categories.with_manual(op.account, op.fp, category);
}

std::string account_name(const Book& book, std::string_view folder) {
    auto found = book.account_names.find(std::string(folder));
    // An empty stored name counts as no name, so the folder is shown.
    if (found == book.account_names.end() || found->second.empty()) return std::string(folder);
    return found->second;
}

CategoryChange change_of(const Book& book, const Op& op, bool reveal) {
    return CategoryChange{
        .date = store::iso(op.date),
        .account_name = account_name(book, op.account()),
        .amount = op.amount.to_string(),
        .currency = std::string(op.currency()),
        .description = std::string(reveal ? op.stored_description() : op.description()),
        .from = std::string(op.category.empty() ? ledger::book::flow_word(op.flow) : op.category.view()),
    };
}

}  // namespace

Result<std::vector<Pair>> effect(const Book& book, std::int64_t category, const Target& target) {
    category::Categories changed = TRY(changed_categories(book, category, target));
    std::vector<char> verdicts;
    if (const auto* rule = std::get_if<store::proposal::Rule>(&target))
        verdicts = TRY(judged_rules(book, changed, *rule));
    else
        verdicts = book.rule_verdicts(book.categories).aside;  // a hand choice changes no rule

    // The pointer leads into `changed`, which lives until the end of the function. The emptiness
    // check matters for a hand choice, where there may be no rule to take; the matcher then
    // ignores the pointer.
    Matcher matcher(target, changed.rules.empty() ? nullptr : &changed.rules.front().pattern);
    std::vector<bool> matched(book.ops.size(), false);
    // Currency with absolute amount is what the two legs of a transfer share: a matched -500.00
    // also brings in a +500.00 of the same currency.
    std::set<std::pair<std::string_view, Decimal>> keys;
    for (std::size_t i = 0; i < book.ops.size(); ++i) {
        const Op& op = book.ops[i];
        if (!matcher.matches(op)) continue;
        matched[i] = true;
        keys.emplace(op.currency(), op.amount.abs());
    }
    // Nothing matched, so nothing needs classifying. The rule was already judged above, so a
    // pattern that fails the check still gives an error here, not an empty answer.
    if (keys.empty()) return std::vector<Pair>{};

    std::vector<Op> now;
    std::vector<bool> reached;
    for (std::size_t i = 0; i < book.ops.size(); ++i) {
        const Op& op = book.ops[i];
        if (!keys.contains({op.currency(), op.amount.abs()})) continue;
        now.push_back(op);
        // `reached` runs parallel to `now`. It tells matched operations from those taken along
        // only because their amount fits.
        reached.push_back(matched[i]);
    }
    // Copied before either classification, so both runs start from the same state and differ only
    // by the change.
    std::vector<Op> then = now;
    book.classify_with(now, book.categories);
    book.classify_with(then, changed, &verdicts);

    std::vector<Pair> pairs;
    // Possible other legs took part in the classification but are left out of the answer unless
    // they match the change themselves.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (reached[i]) pairs.emplace_back(std::move(now[i]), std::move(then[i]));
    return pairs;
}

Result<CategoryEffect> category_effect(const Book& book, std::int64_t category, const Target& target, bool reveal) {
    auto found = std::ranges::find(book.categories.list, category, &category::Category::id);
    if (found == book.categories.list.end()) return fail("категории нет в справочнике");
    const SharedText& name = found->name;
    std::vector<Pair> pairs = TRY(effect(book, category, target));

    CategoryEffect answer;
    std::vector<const Op*> moved;
    for (const auto& [now, then] : pairs) {
        // Counts matched operations that a hand choice holds in some other category. One already
        // in the target category has nothing to keep it from, so it is not counted.
        if (now.manual && now.category == then.category && now.category != name) ++answer.manual;
        // The pointers lead into `pairs`, which must stay unchanged until the list below is built.
        if (now.category != then.category) moved.push_back(&now);
    }
    answer.affected = moved.size();
    // Newest first; the stable sort leaves operations of the same day in book order.
    std::ranges::stable_sort(moved, std::greater<>{}, [](const Op* op) { return op->date; });
    // `affected` holds the full number, while the list stops at `kChanges`.
    for (std::size_t i = 0; i < moved.size() && i < kChanges; ++i)
        answer.changes.push_back(change_of(book, *moved[i], reveal));
    return answer;
}

Result<CategoryEffect> rule_preview(const Book& book, std::string_view pattern, std::int64_t category, bool reveal) {
    // Trimming comes first, so a pattern of blanks is refused before the category is even looked
    // up, and the rule is judged without the surrounding spaces.
    std::string_view rule = text::trim(pattern);
    if (rule.empty()) return fail("пустое правило");
    return category_effect(book, category, store::proposal::Rule{std::string(rule)}, reveal);
}

void to_json(Json& out, const CategoryChange& v) {
    out = Json{{"date", v.date},       {"account_name", v.account_name}, {"amount", v.amount},
               {"currency", v.currency}, {"description", v.description},   {"from", v.from}};
}

void to_json(Json& out, const CategoryEffect& v) {
    out = Json{{"affected", v.affected}, {"changes", v.changes}, {"manual", v.manual}};
}

}  // namespace vornelok::view::category_effect
