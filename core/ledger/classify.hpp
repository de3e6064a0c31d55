// Flow classification: decides for every operation of a list its flow and, for the flows that
// are totalled, its category. Four passes: broker operations, conversions and sweeps, own
// transfers (paired through ledger::pairs), then categories by manual choice, party, rule and
// fallback. Operations whose flow is already set are left as they are, so classifying a
// classified list changes nothing.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/category/categories.hpp"
#include "core/judge.hpp"
#include "core/ledger/book.hpp"

namespace vornelok::ledger::classify {

using Names = book::Names;

// The rule answers of a loaded book for its own categories, two per distinct stored text of the
// book (outgoing, incoming), found by the text's index: a text's masked form and party follow
// from it, so the index says all its texts would. Worked out once for the whole book whatever
// period is asked, in two passes: every rule looks at every distinct text of the book (stored,
// shown and party texts alike, whether or not another rule matched it first) in the judge's rounds
// (core/judge.hpp), which gives the rules' verdicts (`aside`); then each text takes the first rule
// that matched it and is not set aside. So which rules the book sets aside depends on the book and
// its rules alone.
struct RuleMemo {
    std::once_flag once;
    std::vector<std::uint32_t> by_text;  // kNoRule, or 2 + the rule's place in `Categories::rules`
    std::vector<char> aside;             // per rule of the book's categories: set aside
    std::vector<std::string_view> texts;  // the distinct texts the rules looked at
};

inline constexpr std::uint32_t kNoRule = 1;

// The distinct stored texts of a book, each with the text shown and the party of its operations
// and the row it was first read at, of `ops` operations in all.
struct BookTexts {
    std::span<const std::string_view> texts;
    std::span<const std::string_view> shown;
    std::span<const std::string_view> parties;
    std::span<const std::uint32_t> first_rows;
    std::size_t ops = 0;
};

// Fills `memo` from every distinct stored text of the book.
void fill(RuleMemo& memo, const BookTexts& book, const category::Categories& categories);

// The rules of `categories` judged over a book's texts as the book judges its own: per rule, set
// aside, and refused on its own account (judge::Panel::refused).
struct RuleVerdicts {
    std::vector<char> aside;
    std::vector<char> refused;
};
RuleVerdicts judge_rules(const BookTexts& book, const category::Categories& categories);
// Whether rules set aside as `with` sets aside one that `without` keeps: `without` holds the same
// rules in the same order but those `added` flags in `with` (none when `added` is empty).
bool sets_aside_more(const std::vector<char>& with, const std::vector<char>& without,
                     const std::vector<char>& added = {});

// Where the answers of the rules come from in one classification.
struct RuleSource {
    // The book's memo (filled) for operations of its own texts, `book_texts` being its texts.
    RuleMemo* memo = nullptr;
    std::span<const std::string_view> book_texts = {};
    // The verdicts on the rules (a flag per rule: set aside) for every answer not in the memo:
    // without them, they are judged over the texts of this call.
    const std::vector<char>* aside = nullptr;
};

void classify(std::vector<book::Op>& ops, std::string_view owner, const Names& own, const Names& refund,
              const category::Categories& categories, RuleSource rules = {});

// Whether the operation may be one leg of an own transfer.
bool transfer_like(const book::Op& op, std::string_view owner, const Names& own);
// Whether the operation's text names the owner as its other side.
bool own_text(const book::Op& op, std::string_view owner, const Names& own);
// Puts a category on an operation: its flow follows the category's kind ("own" keeps it unpaired).
void place(book::Op& op, const category::Category& category);

}  // namespace vornelok::ledger::classify
