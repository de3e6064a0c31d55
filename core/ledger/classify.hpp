// Flow classification: decides for every operation of a list its flow and, for the flows that
// are totalled, its category. Four passes: broker operations, conversions and sweeps, own
// transfers (paired through ledger::pairs), then categories by manual choice, party, rule and
// fallback. Operations whose flow is already set are left as they are, so classifying a
// classified list changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/category/categories.hpp"
#include "core/ledger/book.hpp"

namespace vornelok::ledger::classify {

using Names = std::unordered_set<std::string>;

// Texts copied one after another into blocks that never move, so that keeping a text costs no
// allocation of its own and its view stays valid as long as the blocks.
class TextBlocks {
public:
    std::string_view keep(std::string_view text);
    // Takes over the blocks of `other`, whose views stay valid.
    void absorb(TextBlocks& other);
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // bytes taken of the last block
};

// Rule lookups remembered by what they depend on (the three texts and the direction), valid for
// one fixed set of categories. Rules are the costliest step by far and texts repeat a lot.
struct RuleMemo {
    using Found = std::unordered_map<std::string_view, const category::Category*>;
    std::mutex lock;
    Found found;        // keys point into `keys`
    TextBlocks keys;
    // The answers for the operations of the memo's own book, two per distinct stored text of the
    // book (outgoing, incoming), found by the text's index: a text's masked form and party follow
    // from it, so the index says all the key above would. 0: not known yet, 1: no rule, 2 + n: the
    // category at place n. Written from several threads: two writes of a slot give one answer,
    // unless a rule is set aside meanwhile, and then the pass runs again on a cleared memo.
    std::vector<std::atomic<std::uint32_t>> by_text;
    std::size_t aside = 0;  // the rules set aside when `found` was filled
};

// `memo`, when given, must have been filled with these same categories only; `book_texts` are
// the distinct texts (`Book::texts`) of the book whose memo it is.
void classify(std::vector<book::Op>& ops, std::string_view owner, const Names& own, const Names& refund,
              const category::Categories& categories, RuleMemo* memo = nullptr,
              std::span<const std::string_view> book_texts = {});

// Whether the operation may be one leg of an own transfer.
bool transfer_like(const book::Op& op, std::string_view owner, const Names& own);
// Whether the operation's text names the owner as its other side.
bool own_text(const book::Op& op, std::string_view owner, const Names& own);
// Puts a category on an operation: its flow follows the category's kind ("own" keeps it unpaired).
void place(book::Op& op, const category::Category& category);

}  // namespace vornelok::ledger::classify
