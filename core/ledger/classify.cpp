#include "core/ledger/classify.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/ledger/pairs.hpp"
#include "core/regex.hpp"
#include "core/sys/workers.hpp"
#include "core/text.hpp"

namespace vornelok::ledger::classify {
namespace {

using book::Flow;
using book::Op;

// Categories are shared among threads once each gets this many operations; a month's report
// stays on the calling thread.
constexpr std::size_t kOpsPerWorker = 4096;
constexpr std::size_t kMostWorkers = 8;
constexpr std::size_t kKeyBlock = 1 << 16;  // bytes of one block of remembered texts

const Regex& transfer_text() {
    static const Regex re = Regex::constant(
        R"(^(Перевод себе|Пополнение\. Система быстрых платежей|Внутренний перевод на договор|Внутрибанковский перевод с договора|Округление|Платежное поручение\. Назначение платежа: Осуществление операции перевода|Пополнение брокерского счета|Вывод средств с брокерского счета))");
    return re;
}

const Regex& own_evidence() {
    static const Regex re = Regex::constant(R"(Перевод себе|собственных средств|брокерского счета)");
    return re;
}

const Regex& sender_or_recipient() {
    static const Regex re = Regex::constant(R"((?:Отправитель|Получатель):\s*([^.]+?)(?:\.|\s+Банк|$))");
    return re;
}

const Regex& interest_text() {
    static const Regex re = Regex::constant(R"((?i)процент)");
    return re;
}

const Regex& cashback_text() {
    static const Regex re = Regex::constant(R"((?i)к[еэ]шб[еэ]к|cashback)");
    return re;
}

const Regex& refund_text() {
    static const Regex re = Regex::constant(R"((?i)возврат)");
    return re;
}

// A letter, digit or "_" (Unicode): what makes an occurrence part of a longer word.
const Regex& word_character() {
    static const Regex re = Regex::constant(R"(^[\p{L}\p{M}\p{N}_])");
    return re;
}

bool is_word_character(std::string_view text, std::size_t pos) {
    text::CodePoint c = text::decode(text, pos);
    return word_character().matches(text.substr(pos, c.size));
}

// The start of the code point that ends right before `pos`.
std::size_t previous_start(std::string_view text, std::size_t pos) {
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

bool whole_word(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        std::size_t end = at + word.size();
        bool before = at > 0 && is_word_character(text, previous_start(text, at));
        bool after = end < text.size() && is_word_character(text, end);
        if (!before && !after) return true;
    }
    return false;
}

std::string remove_all(std::string_view text, std::string_view what) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
        out.append(text.substr(from, at - from));
        from = at + what.size();
    }
    out.append(text.substr(from));
    return out;
}

bool is_own_name(std::string_view name, std::string_view owner, const Names& own) {
    return name == owner || own.contains(std::string(name));
}

bool begins_with_own(std::string_view name, std::string_view owner, const Names& own) {
    if (name.starts_with(owner)) return true;
    for (const std::string& n : own)
        if (!n.empty() && name.starts_with(n)) return true;
    return false;
}

bool is_transfer_kind(std::string_view kind) {
    return kind == "sbp_in" || kind == "transfer_in" || kind == "transfer_out" || kind == "transfer_from_other_bank";
}

bool is_fee_text(const Op& op) { return op.description().starts_with("Комиссия"); }

Flow flow_of(const category::Category& c) {
    if (c.code == "own") return Flow::unpaired;
    switch (c.kind) {
        case category::Kind::income: return Flow::income;
        case category::Kind::spending:
        case category::Kind::refund: return Flow::spending;
        case category::Kind::outside: return Flow::outside;
    }
    return Flow::spending;
}

bool suits(const category::Category& c, bool incoming) { return c.kind.applies(incoming); }

// Pass 1: coupons, dividends, broker taxes and trades.
void broker_pass(std::vector<Op>& ops, const category::Categories& categories) {
    for (Op& op : ops) {
        if (op.flow != Flow::none || !op.category.empty()) continue;
        std::string_view kind = op.kind();
        const category::Category* found = nullptr;
        if (kind == "coupon")
            found = categories.by_code("coupons");
        else if (kind == "dividend")
            found = categories.by_code("dividends");
        else if (kind == "invest_tax") {
            found = categories.by_name("Налоги и штрафы");
            if (!found) found = categories.by_code("other");
        } else if (kind == "invest_trade")
            found = categories.by_code("securities");
        else
            continue;
        if (categories.manual(op.account(), op.fp())) continue;
        if (found)
            place(op, *found);
        else if (kind == "invest_trade")
            op.flow = Flow::outside;
        else
            op.flow = op.amount > Decimal(0) ? Flow::income : Flow::spending;
    }
}

// Pass 2: conversions and sweeps are known by their kind alone.
void kind_pass(std::vector<Op>& ops) {
    for (Op& op : ops) {
        if (op.flow != Flow::none) continue;
        std::string_view kind = op.kind();
        if (kind == "conversion" || kind == "own_transfer")
            op.flow = Flow::conversion;
        else if (kind == "sweep_to_deposit" || kind == "sweep_from_deposit")
            op.flow = Flow::internal;
    }
}

// Pass 3: own transfers. Answers the people candidates: unpaired candidates without evidence
// that the other side is the owner.
std::unordered_set<std::size_t> transfer_pass(std::vector<Op>& ops, std::string_view owner, const Names& own) {
    // The texts are read on several threads; each marks only its own operations.
    std::vector<char> like(ops.size(), 0);
    sys::split(ops.size(), sys::workers_for(ops.size(), kOpsPerWorker, kMostWorkers),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) {
                       const Op& op = ops[i];
                       if (op.flow != Flow::none || op.kind() == "fee" || is_fee_text(op)) continue;
                       like[i] = transfer_like(op, owner, own);
                   }
               });
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (like[i]) candidates.push_back(i);
    pairs::pair(ops, candidates);
    std::unordered_set<std::size_t> people;
    for (std::size_t i : candidates) {
        Op& op = ops[i];
        if (op.flow != Flow::none) continue;
        bool own_side = (!op.party().empty() && is_own_name(op.party(), owner, own)) ||
                        op.kind() == "transfer_from_other_bank" || own_evidence().matches(op.description()) ||
                        own_text(op, owner, own);
        if (own_side)
            op.flow = Flow::unpaired;
        else
            people.insert(i);
    }
    return people;
}

bool is_incoming(const Op& op, const Names& refund) {
    return op.amount > Decimal(0) && op.kind() != "refund" && !refund_text().matches(op.description()) &&
           !refund.contains(std::string(op.party()));
}

void fallback(Op& op, bool incoming, const category::Categories& categories) {
    std::string_view code;
    if (incoming) {
        if (op.kind() == "interest" || interest_text().matches(op.description()))
            code = "interest";
        else if (cashback_text().matches(op.description()))
            code = "cashback";
        else
            code = "other_income";
    } else if (op.kind() == "fee" || is_fee_text(op)) {
        code = "fee";
    } else if (!op.party().empty() && !op.party().starts_with("<")) {
        op.flow = Flow::spending;
        op.category = SharedText(op.party(), op.text);
        op.category_code.reset();
        op.from_party = true;
        return;
    } else {
        code = op.amount > Decimal(0) ? "refund" : "other";
    }
    if (const category::Category* c = categories.by_code(code)) {
        place(op, *c);
        return;
    }
    op.flow = incoming ? Flow::income : Flow::spending;
    op.category = SharedText(code, nullptr);  // one of the literals above
    op.category_code.reset();
    op.from_party = false;
}

// The rule answers of one stretch of the list: answers by a book text's place go straight into
// the memo's slots; answers by text key are read from the memo, which no one changes while
// stretches are classified, and new ones are kept apart until they join it.
struct Answers {
    RuleMemo& memo;
    std::span<const std::string_view> book_texts;
    RuleMemo::Found fresh = {};
    TextBlocks keys = {};
};

constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kNoRule = 1;

// The operation's slot in `RuleMemo::by_text`, when its text is one of the memo's book: the
// address of the stored text tells, as the book's texts and the operation's share one store.
std::optional<std::size_t> text_slot(const Op& op, bool incoming, std::span<const std::string_view> book_texts) {
    std::uint32_t index = op.text->text_index;
    if (index >= book_texts.size()) return std::nullopt;
    std::string_view text = book_texts[index];
    if (text.empty() || text.data() != op.stored_description().data()) return std::nullopt;
    return std::size_t{index} * 2 + (incoming ? 1 : 0);
}

const category::Category* rule_for(const Op& op, bool incoming, const category::Categories& categories,
                                   Answers& answers) {
    if (auto slot = text_slot(op, incoming, answers.book_texts); slot && *slot < answers.memo.by_text.size()) {
        std::atomic<std::uint32_t>& answer = answers.memo.by_text[*slot];
        std::uint32_t known = answer.load(std::memory_order_relaxed);
        if (known == kNoRule) return nullptr;
        if (known != kUnknown) return &categories.list[known - 2];
        std::array<std::string_view, 3> texts{op.stored_description(), op.description(), op.party()};
        const category::Category* found = categories.rule(texts, incoming);
        answer.store(found ? static_cast<std::uint32_t>(found - categories.list.data()) + 2 : kNoRule,
                     std::memory_order_relaxed);
        return found;
    }
    thread_local std::string key;
    key.clear();
    key.append(op.stored_description()).push_back('\x1f');
    key.append(op.description()).push_back('\x1f');
    key.append(op.party()).push_back('\x1f');
    key.push_back(incoming ? '1' : '0');
    if (auto known = answers.memo.found.find(key); known != answers.memo.found.end()) return known->second;
    if (auto known = answers.fresh.find(key); known != answers.fresh.end()) return known->second;
    std::array<std::string_view, 3> texts{op.stored_description(), op.description(), op.party()};
    const category::Category* found = categories.rule(texts, incoming);
    answers.fresh.emplace(answers.keys.keep(key), found);
    return found;
}

// Pass 4: categories, for the operations from `begin` to `end`.
void categorise(std::vector<Op>& ops, std::size_t begin, std::size_t end, const std::unordered_set<std::size_t>& people,
                const Names& refund, const category::Categories& categories, Answers& answers) {
    for (std::size_t i = begin; i < end; ++i) {
        Op& op = ops[i];
        if (op.flow != Flow::none && op.flow != Flow::unpaired) continue;
        if (const category::Category* chosen = categories.manual(op.account(), op.fp())) {
            place(op, *chosen);
            op.manual = true;
            continue;
        }
        if (op.flow == Flow::unpaired) continue;
        if (people.contains(i) && op.amount < Decimal(0)) {
            if (const category::Category* c = categories.by_code("people")) {
                place(op, *c);
            } else {
                op.flow = Flow::spending;
                op.category = "Переводы людям";
            }
            continue;
        }
        bool incoming = is_incoming(op, refund);
        if (const category::Category* c = categories.party(op.party()); c && suits(*c, incoming)) {
            place(op, *c);
            continue;
        }
        if (const category::Category* c = rule_for(op, incoming, categories, answers)) {
            place(op, *c);
            continue;
        }
        fallback(op, incoming, categories);
    }
}

// Pass 4 over stretches of the list on several threads: each operation's category depends on
// nothing but the operation, and the rules' patterns may run on any thread. The new answers join
// the memo afterwards.
void categorise_shared(std::vector<Op>& ops, const std::unordered_set<std::size_t>& people, const Names& refund,
                       const category::Categories& categories, RuleMemo& memo,
                       std::span<const std::string_view> book_texts) {
    std::size_t workers = sys::workers_for(ops.size(), kOpsPerWorker, kMostWorkers);
    std::vector<Answers> answers;
    answers.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) answers.push_back(Answers{memo, book_texts});
    sys::split(ops.size(), workers, [&](std::size_t w, std::size_t begin, std::size_t end) {
        categorise(ops, begin, end, people, refund, categories, answers[w]);
    });
    for (Answers& a : answers) {
        memo.found.merge(a.fresh);
        memo.keys.absorb(a.keys);
    }
}

// Pass 4, run again from where it began while rules get set aside during it: no operation keeps
// the category of a rule the book no longer applies, and the memo forgets what such a rule found.
void category_pass(std::vector<Op>& ops, const std::unordered_set<std::size_t>& people, const Names& refund,
                   const category::Categories& categories, RuleMemo& memo,
                   std::span<const std::string_view> book_texts) {
    std::scoped_lock hold(memo.lock);
    if (memo.by_text.size() != book_texts.size() * 2)
        memo.by_text = std::vector<std::atomic<std::uint32_t>>(book_texts.size() * 2);
    std::vector<std::pair<std::size_t, Flow>> open;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].flow == Flow::none || ops[i].flow == Flow::unpaired) open.emplace_back(i, ops[i].flow);
    for (;;) {
        std::size_t aside = categories.rules_set_aside();
        if (aside != memo.aside) {
            memo.found.clear();
            memo.keys.clear();
            for (auto& answer : memo.by_text) answer.store(kUnknown, std::memory_order_relaxed);
            memo.aside = aside;
        }
        categorise_shared(ops, people, refund, categories, memo, book_texts);
        if (categories.rules_set_aside() == aside) return;
        for (auto [i, flow] : open) {
            Op& op = ops[i];
            op.flow = flow;
            op.category.clear();
            op.category_code.reset();
            op.from_party = op.manual = false;
        }
    }
}

}  // namespace

std::string_view TextBlocks::keep(std::string_view text) {
    if (blocks_.empty() || used_ + text.size() > kKeyBlock) {
        // A text longer than a block gets a block of its own size.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kKeyBlock, text.size())));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::ranges::copy(text, at);
    used_ += text.size();
    return {at, text.size()};
}

void TextBlocks::absorb(TextBlocks& other) {
    // The last block stays the one that is filled; `other`'s blocks are full for this one.
    std::unique_ptr<char[]> last;
    if (!blocks_.empty()) {
        last = std::move(blocks_.back());
        blocks_.pop_back();
    }
    std::ranges::move(other.blocks_, std::back_inserter(blocks_));
    if (last)
        blocks_.push_back(std::move(last));
    else
        used_ = kKeyBlock;  // none of ours is being filled: the next text starts a block
    other.clear();
}

void TextBlocks::clear() {
    blocks_.clear();
    used_ = 0;
}

void place(Op& op, const category::Category& category) {
    op.flow = flow_of(category);
    op.category = category.name;
    op.category_code = category.code;
    op.from_party = false;
}

bool own_text(const Op& op, std::string_view owner, const Names& own) {
    std::string_view description = op.description();
    bool any = false;
    for (const Captures& found : sender_or_recipient().captures_all(description)) {
        std::optional<Match> name = found.group(1);
        if (!name) continue;
        any = true;
        if (!begins_with_own(text::trim(name->text), owner, own)) return false;
    }
    if (any) return true;
    std::string rest = remove_all(description, std::string("карта ").append(owner));
    return whole_word(rest, owner);
}

bool transfer_like(const Op& op, std::string_view owner, const Names& own) {
    if (!op.party().empty()) return is_own_name(op.party(), owner, own);
    if (is_transfer_kind(op.kind())) return true;
    if (transfer_text().matches(op.description())) return true;
    return own_text(op, owner, own);
}

void classify(std::vector<Op>& ops, std::string_view owner, const Names& own, const Names& refund,
              const category::Categories& categories, RuleMemo* memo,
              std::span<const std::string_view> book_texts) {
    broker_pass(ops, categories);
    kind_pass(ops);
    auto people = transfer_pass(ops, owner, own);
    RuleMemo local;
    if (!memo) book_texts = {};
    category_pass(ops, people, refund, categories, memo ? *memo : local, book_texts);
}

}  // namespace vornelok::ledger::classify
