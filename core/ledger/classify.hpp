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
#include "core/ledger/book.hpp"

namespace vornelok::ledger::classify {

using Names = book::Names;

// The rule answers of a loaded book for its own categories, two per distinct stored text of the
// book (outgoing, incoming), found by the text's index: a text's masked form and party follow
// from it, so the index says all its texts would. Worked out once, for every operation of the
// whole book whatever period is asked, each answer by one thread; so which rules the book sets
// aside (`strikes`, frozen once filled) depends on nothing but the book and its rules.
struct RuleMemo {
    std::once_flag once;
    std::vector<std::uint32_t> by_text;  // kNoRule, or 2 + the rule's place in `Categories::rules`
    std::optional<Strikes> strikes;
};

inline constexpr std::uint32_t kNoRule = 1;

// Fills `memo` from every operation of the book (`ops`, whose distinct texts are `texts`).
void fill(RuleMemo& memo, const std::vector<book::Op>& ops, std::span<const std::string_view> texts,
          const Names& refund, const category::Categories& categories);

// Where the answers of the rules come from in one classification.
struct RuleSource {
    // The book's memo (filled) for operations of its own texts, `book_texts` being its texts.
    RuleMemo* memo = nullptr;
    std::span<const std::string_view> book_texts = {};
    // The verdicts on the rules for every answer not in the memo: without them, they are counted
    // over the operations of this call.
    Strikes* verdicts = nullptr;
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
