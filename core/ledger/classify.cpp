#include "core/ledger/classify.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <numeric>
#include <unordered_map>
#include <optional>

#include "core/judge.hpp"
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
    return name == owner || own.contains(name);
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

// What classification asks of each operation's party, worked out once per distinct party text:
// a loaded book keeps one copy of each party, found by its address (`TextIndex`), and a label may be long.
class PartyFacts {
public:
    PartyFacts(const std::vector<Op>& ops, std::string_view owner, const Names& own, const Names& refund,
               const category::Categories& categories)
        : of_op_(ops.size()) {
        TextIndex parties;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            std::string_view party = ops[i].party();
            auto [at, added] = parties.add(party);
            if (added)
                facts_.push_back({.own = !party.empty() && is_own_name(party, owner, own),
                                  .refund = refund.contains(party),
                                  .category = categories.party(party)});
            of_op_[i] = static_cast<std::uint32_t>(at);
        }
    }

    bool own(std::size_t op) const { return facts_[of_op_[op]].own; }
    bool refund(std::size_t op) const { return facts_[of_op_[op]].refund; }
    const category::Category* category(std::size_t op) const { return facts_[of_op_[op]].category; }

private:
    struct Facts {
        bool own;
        bool refund;
        const category::Category* category;
    };
    std::vector<std::uint32_t> of_op_;
    std::vector<Facts> facts_;
};

// Pass 3: own transfers. Answers the people candidates: unpaired candidates without evidence
// that the other side is the owner.
std::unordered_set<std::size_t> transfer_pass(std::vector<Op>& ops, std::string_view owner, const Names& own,
                                              const PartyFacts& parties) {
    // The texts are read on several threads; each marks only its own operations.
    std::vector<char> like(ops.size(), 0);
    sys::split(ops.size(), sys::workers_for(ops.size(), kOpsPerWorker, kMostWorkers),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) {
                       const Op& op = ops[i];
                       if (op.flow != Flow::none || op.kind() == "fee" || is_fee_text(op)) continue;
                       like[i] = op.party().empty() ? transfer_like(op, owner, own) : parties.own(i);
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
        bool own_side = parties.own(i) ||
                        op.kind() == "transfer_from_other_bank" || own_evidence().matches(op.description()) ||
                        own_text(op, owner, own);
        if (own_side)
            op.flow = Flow::unpaired;
        else
            people.insert(i);
    }
    return people;
}

bool is_incoming(const Op& op, bool refund_party) {
    return op.amount > Decimal(0) && op.kind() != "refund" && !refund_text().matches(op.description()) &&
           !refund_party;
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

constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kNoText = ~std::uint32_t{0};
// A distinct text takes a few microseconds of rules; texts are shared among threads once each
// gets this many.
constexpr std::size_t kTextsPerWorker = 512;

// What an operation asks of the rules: nothing, or a rule for its direction.
enum Need : std::uint8_t { kNone, kOut, kIn };

// The texts the rules are tried on for one operation: its stored text, its shown text, its party.
using Subject = std::array<std::string_view, 3>;

Subject subject_of(const Op& op) { return {op.stored_description(), op.description(), op.party()}; }

// The rules' answers for a list of subjects. The first pass has every rule look at every text of
// the subjects, whatever matched before, and keeps which rules matched each text; the verdicts
// follow from the tallies of those looks (or are given); the second pass gives each subject, in
// each direction, the first rule that matched one of its texts and is not set aside.
//
// Each subject looks at its own texts (a shown text that is the stored one is the same text); a
// party, which a loaded book keeps once for all its operations, is looked at by the first subject
// that has it. A text two subjects hold in two copies is looked at twice: a tally counts a limit
// once per distinct text, and a body's budget counts each look.
class RuleLooks {
public:
    // `first_rows` (one per subject, of a book of `ops` operations) tells the judge's progress;
    // without it each subject counts as one operation.
    RuleLooks(const std::vector<Subject>& subjects, const category::Categories& categories,
              const std::vector<char>* aside, std::span<const std::uint32_t> first_rows = {}, std::size_t ops = 0)
        : categories_(categories), of_subject_(subjects.size()) {
        std::unordered_map<const char*, std::uint32_t> parties;  // by address: a loaded book's copy
        owned_.reserve(subjects.size() + 1);
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            owned_.push_back(static_cast<std::uint32_t>(texts_.size()));
            const Subject& subject = subjects[s];
            for (std::size_t t = 0; t < 3; ++t) {
                std::string_view text = subject[t];
                std::uint32_t& place = of_subject_[s][t];
                place = kNoText;
                if (text.empty()) continue;
                if (t == 1 && text == subject[0]) {
                    place = of_subject_[s][0];
                    continue;
                }
                if (t == 2) {
                    auto [at, added] = parties.try_emplace(text.data(), static_cast<std::uint32_t>(texts_.size()));
                    if (!added && texts_[at->second] == text) {
                        place = at->second;
                        continue;
                    }
                }
                place = static_cast<std::uint32_t>(texts_.size());
                texts_.push_back(text);
            }
        }
        owned_.push_back(static_cast<std::uint32_t>(texts_.size()));
        matched_.resize(texts_.size());
        for (const category::Rule& rule : categories.rules) screen_.add(rule.literals);
        if (aside) {
            judge::Panel verdicts(*aside);
            look_rounds(verdicts, subjects.size(), {}, 0);
            aside_ = *aside;
        } else {
            if (first_rows.size() != subjects.size()) ops = subjects.size();
            judge::Panel panel = rule_panel(categories, ops);
            if (first_rows.size() != subjects.size()) first_rows = {};
            look_rounds(panel, subjects.size(), first_rows, ops);
            aside_ = panel.set_aside();
            for (std::size_t r = 0; r < categories.rules.size(); ++r) refused_.push_back(panel.refused(r));
        }
    }

    const std::vector<char>& aside() const { return aside_; }
    // Per rule, when judged here: refused on its own account (judge::Panel::refused).
    const std::vector<char>& refused() const { return refused_; }
    const std::vector<std::string_view>& texts() const { return texts_; }

    // kNoRule, or 2 + the place of the first rule for subject `s` in its direction.
    std::uint32_t answer(std::size_t s, bool incoming) const {
        std::size_t best = categories_.rules.size();
        for (std::uint32_t text : of_subject_[s]) {
            if (text == kNoText) continue;
            for (std::uint32_t r : matched_[text]) {
                if (r >= best) break;
                if (!aside_[r] && categories_.list[categories_.rules[r].category].kind.applies(incoming)) best = r;
            }
        }
        return best < categories_.rules.size() ? static_cast<std::uint32_t>(best) + 2 : kNoRule;
    }

private:
    static judge::Panel rule_panel(const category::Categories& categories, std::size_t ops) {
        std::vector<judge::Entrant> entrants;
        for (std::size_t r = 0; r < categories.rules.size(); ++r)
            entrants.push_back(category::entrant(categories.rules[r], r, categories.rules.size()));
        return judge::Panel(entrants, judge::budget(judge::Kind::rule, ops), judge::room(ops));
    }

    // The subjects in the judge's rounds, the panel deciding between them, each round shared by
    // the same threads (see sys::Rounds). A subject's progress is the rows before its own first one
    // (`first_rows`), or its place among the subjects.
    void look_rounds(judge::Panel& panel, std::size_t count, std::span<const std::uint32_t> first_rows,
                     std::size_t ops) {
        std::size_t round = panel.counting() ? judge::round_size(ops) : std::max<std::size_t>(count, 1);
        auto progress = [&](std::size_t done) -> judge::Progress {
            return {first_rows.empty() ? done : std::uint64_t{first_rows[done - 1]} + 1, ops};
        };
        auto next_end = [&](std::size_t end) {
            return panel.counting() ? std::min(judge::next_round_end(end, round), count) : count;
        };
        // Each round bounded by the allowance of the decision at its end: the last one's is the
        // whole book's.
        sys::Rounds rounds(
            count, next_end,
            [&](std::size_t end, bool last) {
                panel.bound_round(last ? judge::Progress{ops, ops} : progress(end));
                screen_.index(panel.set_aside());
            },
            [&](std::size_t done) { panel.decide(progress(done)); });
        auto work = [&] {
            judge::Sheet sheet(panel);
            std::vector<std::uint64_t> keyed;
            rounds.work([&](std::size_t s) { look_all(s, sheet, keyed); }, [&] { sheet.flush(); });
        };
        // Sized by the whole list: the threads share each round a few texts at a time, the first
        // rounds too, so a book of a few thousand texts is judged on several threads.
        std::size_t workers = sys::workers_for(count, kTextsPerWorker, kMostWorkers);
        sys::Crew crew;
        for (std::size_t w = 1; w < workers; ++w) crew.start(work);
        work();
        crew.join();
        panel.decide({ops, ops});
    }

    // Every rule not set aside looks at the texts subject `s` owns; the rules that match each are
    // kept, in order. The texts are folded once for all rules, and only the rules they hold a key
    // of are read (`keyed`, a thread's own, says which).
    void look_all(std::size_t s, judge::Sheet& sheet, std::vector<std::uint64_t>& keyed) {
        std::span<const std::string_view> own(texts_.data() + owned_[s], owned_[s + 1] - owned_[s]);
        if (own.empty()) return;
        category::prefilter::Texts folded(own);
        folded.keyed(screen_, keyed);
        for (std::size_t word = 0; word < keyed.size(); ++word) {
            for (std::uint64_t bits = keyed[word]; bits != 0; bits &= bits - 1) {
                std::size_t r = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                if (!sheet.aside(r)) look_rule(r, own, folded, owned_[s], sheet);
            }
        }
    }

    // Rule `r` looks at the texts from `first` on, which hold a key of its plain text.
    void look_rule(std::size_t r, std::span<const std::string_view> own, const category::prefilter::Texts& folded,
                   std::size_t first, judge::Sheet& sheet) {
        std::size_t tested = 0;
        bool held = folded.may_match_any(screen_, r, tested);
        judge::Seen screened{Outcome::no, judge::kScreenWork + judge::kScreenPairWork * tested};
        if (held) {
            const category::Rule& rule = categories_.rules[r];
            for (std::size_t i = 0; i < own.size(); ++i) {
                if (!folded.may_match(rule.literals, i)) {
                    screened.work += judge::kPlainSearchWork + own[i].size() / judge::kPlainSearchBytesPerUnit;
                    continue;
                }
                judge::Seen seen = judge::rule_look(rule.pattern, own[i], sheet.most(r));
                sheet.add(r, own[i], seen);
                if (seen.outcome == Outcome::yes) matched_[first + i].push_back(static_cast<std::uint32_t>(r));
            }
        }
        sheet.add(r, {}, screened);
    }

    const category::Categories& categories_;
    category::prefilter::Screen screen_;                    // the rules' literals
    std::vector<std::array<std::uint32_t, 3>> of_subject_;  // per subject, its texts' places in `texts_`
    std::vector<std::uint32_t> owned_;                      // where each subject's own texts begin, and the end
    std::vector<std::string_view> texts_;                   // not empty; each subject's own, in turn
    std::vector<std::vector<std::uint32_t>> matched_;       // per text, the rules that match it
    std::vector<char> aside_;
    std::vector<char> refused_;
};

// The operation's slot in `RuleMemo::by_text`, when its text is one of the memo's book: the
// address of the stored text tells, as the book's texts and the operation's share one store.
std::optional<std::size_t> text_slot(const Op& op, bool incoming, std::span<const std::string_view> book_texts) {
    std::uint32_t index = op.text->text_index;
    if (index >= book_texts.size()) return std::nullopt;
    std::string_view text = book_texts[index];
    if (text.empty() || text.data() != op.stored_description().data()) return std::nullopt;
    return std::size_t{index} * 2 + (incoming ? 1 : 0);
}

// Every step of pass 4 but the rules, for one operation: what it asks of them.
Need settle(Op& op, std::size_t i, bool person, const PartyFacts& parties, const category::Categories& categories) {
    if (op.flow != Flow::none && op.flow != Flow::unpaired) return kNone;
    if (const category::Category* chosen = categories.manual(op.account(), op.fp())) {
        place(op, *chosen);
        op.manual = true;
        return kNone;
    }
    if (op.flow == Flow::unpaired) return kNone;
    if (person && op.amount < Decimal(0)) {
        if (const category::Category* c = categories.by_code("people")) {
            place(op, *c);
        } else {
            op.flow = Flow::spending;
            op.category = SharedText(std::string_view("Переводы людям"), nullptr);
        }
        return kNone;
    }
    bool incoming = is_incoming(op, parties.refund(i));
    if (const category::Category* c = parties.category(i); c && suits(*c, incoming)) {
        place(op, *c);
        return kNone;
    }
    return incoming ? kIn : kOut;
}

// The rule answer of every operation that needs one: from the book's memo, or worked out here
// for the distinct subjects of the other operations.
std::vector<std::uint32_t> rule_answers(const std::vector<Op>& ops, const std::vector<std::uint8_t>& needs,
                                        const category::Categories& categories, RuleSource source) {
    std::vector<std::uint32_t> answers(ops.size(), kUnknown);
    std::vector<Subject> subjects;
    std::vector<std::uint32_t> of_op(ops.size(), kNoText);
    std::unordered_map<std::string, std::uint32_t> by_key;
    std::string key;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (needs[i] == kNone) continue;
        if (source.memo)
            if (auto slot = text_slot(ops[i], needs[i] == kIn, source.book_texts);
                slot && *slot < source.memo->by_text.size()) {
                answers[i] = source.memo->by_text[*slot];
                continue;
            }
        Subject subject = subject_of(ops[i]);
        key.clear();
        for (std::string_view text : subject) key.append(text).push_back('\x1f');
        auto [at, added] = by_key.try_emplace(key, static_cast<std::uint32_t>(subjects.size()));
        if (added) subjects.push_back(subject);
        of_op[i] = at->second;
    }
    if (subjects.empty()) return answers;
    const std::vector<char>* aside = source.aside;
    if (!aside && source.memo) aside = &source.memo->aside;
    RuleLooks looks(subjects, categories, aside);
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (of_op[i] != kNoText) answers[i] = looks.answer(of_op[i], needs[i] == kIn);
    return answers;
}

// Pass 4 over stretches of the list on several threads: each operation's category depends on
// nothing but the operation and the rule answers, found in between.
void category_pass(std::vector<Op>& ops, const std::unordered_set<std::size_t>& people, const PartyFacts& parties,
                   const category::Categories& categories, RuleSource source) {
    std::size_t workers = sys::workers_for(ops.size(), kOpsPerWorker, kMostWorkers);
    std::vector<std::uint8_t> needs(ops.size(), kNone);
    sys::split(ops.size(), workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) needs[i] = settle(ops[i], i, people.contains(i), parties, categories);
    });
    std::vector<std::uint32_t> answers = rule_answers(ops, needs, categories, source);
    sys::split(ops.size(), workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (needs[i] == kNone) continue;
            if (answers[i] >= 2)
                place(ops[i], categories.list[categories.rules[answers[i] - 2].category]);
            else
                fallback(ops[i], needs[i] == kIn, categories);
        }
    });
}

}  // namespace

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
    // The owner named nowhere in the text is named nowhere once the card words are cut out: no
    // copy of the text or of a long owner's name is made for it.
    if (owner.empty() || description.find(owner) == std::string_view::npos) return false;
    std::string rest = remove_all(description, std::string("карта ").append(owner));
    return whole_word(rest, owner);
}

bool transfer_like(const Op& op, std::string_view owner, const Names& own) {
    if (!op.party().empty()) return is_own_name(op.party(), owner, own);
    if (is_transfer_kind(op.kind())) return true;
    if (transfer_text().matches(op.description())) return true;
    return own_text(op, owner, own);
}

namespace {

std::vector<Subject> book_subjects(const BookTexts& book) {
    std::vector<Subject> subjects;
    if (book.shown.size() == book.texts.size() && book.parties.size() == book.texts.size()) {
        subjects.reserve(book.texts.size());
        for (std::size_t t = 0; t < book.texts.size(); ++t)
            subjects.push_back({book.texts[t], book.shown[t], book.parties[t]});
    }
    return subjects;
}

}  // namespace

void fill(RuleMemo& memo, const BookTexts& book, const category::Categories& categories) {
    std::vector<Subject> subjects = book_subjects(book);
    RuleLooks looks(subjects, categories, nullptr, book.first_rows, book.ops);
    memo.aside = looks.aside();
    memo.texts = looks.texts();
    memo.by_text.assign(subjects.size() * 2, kNoRule);
    sys::split(subjects.size(), sys::workers_for(subjects.size(), kTextsPerWorker, kMostWorkers),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                   for (std::size_t t = begin; t < end; ++t) {
                       memo.by_text[t * 2] = looks.answer(t, false);
                       memo.by_text[t * 2 + 1] = looks.answer(t, true);
                   }
               });
}

RuleVerdicts judge_rules(const BookTexts& book, const category::Categories& categories) {
    std::vector<Subject> subjects = book_subjects(book);
    RuleLooks looks(subjects, categories, nullptr, book.first_rows, book.ops);
    return {looks.aside(), looks.refused()};
}

bool sets_aside_more(const std::vector<char>& with, const std::vector<char>& without, const std::vector<char>& added) {
    std::size_t k = 0;  // rule j's place in `without`
    for (std::size_t j = 0; j < with.size() && k < without.size(); ++j) {
        if (j < added.size() && added[j]) continue;
        if (with[j] && !without[k]) return true;
        ++k;
    }
    return false;
}

void classify(std::vector<Op>& ops, std::string_view owner, const Names& own, const Names& refund,
              const category::Categories& categories, RuleSource rules) {
    broker_pass(ops, categories);
    kind_pass(ops);
    PartyFacts parties(ops, owner, own, refund, categories);
    auto people = transfer_pass(ops, owner, own, parties);
    category_pass(ops, people, parties, categories, rules);
}

}  // namespace vornelok::ledger::classify
