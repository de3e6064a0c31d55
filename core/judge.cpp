#include "core/judge.hpp"

#include <algorithm>

#include "core/regex_probes.hpp"

namespace vornelok::judge {

namespace {

// The allowance runs this many times ahead of the share of the book seen, from this share of the
// budget at the start.
constexpr std::uint64_t kAhead = 2;
constexpr std::uint64_t kHeadShare = 16;  // one sixteenth
// What the patterns set aside for their cost together had spent stays spent. Without counting it,
// patterns each within the budget but past it together are set aside one by one, each after
// spending its share, and a book pays about twice the budget. Past this share of the allowance,
// and the least budget (a few milliseconds: a small book sets nothing more aside for it), the
// person's patterns kept pay for it, so that a kind spends about half as much again as the
// allowance at most. They pay this share of the allowance at most, so that the cheap patterns
// that ran beside the costly ones stay. A pattern set aside alone (past the allowance, or a limit
// on many texts) leaves nothing owed: its own looks are bounded.
constexpr std::uint64_t kSunkShare = 2;  // one half

// The order in which patterns past a bound are set aside: a person's before the program's own; the
// costliest first, among equals the newest, so that the oldest is kept.
bool goes_before(const Entrant& a, std::uint64_t a_cost, const Entrant& b, std::uint64_t b_cost) {
    if (a.builtin != b.builtin) return !a.builtin;
    return a_cost != b_cost ? a_cost > b_cost : a.age > b.age;
}

}  // namespace

std::uint64_t budget(Kind kind, std::size_t ops) {
    std::uint64_t per_op = kind == Kind::alias ? kAliasWorkPerOp : kRuleWorkPerOp;
    return std::max(kLeastBudget, per_op * ops);
}

std::size_t room(std::size_t ops) { return std::max(kLeastRoom, kRoomPerOp * ops); }

Seen rule_look(const Regex& pattern, std::string_view text, std::uint64_t most) {
    Look look = pattern.look(text, most);
    return {look.outcome, look.work};
}

Seen alias_look(const Regex& pattern, std::string_view label, std::string_view text, std::size_t first_read,
                Scan* scan, std::uint64_t most) {
    Scan own = pattern.scan(text, most);
    Seen seen{own.limit ? Outcome::limit : own.found.empty() ? Outcome::no : Outcome::yes, own.work};
    if (seen.outcome == Outcome::yes) {
        std::size_t taken = 0;
        for (const Match& m : own.found) taken += m.end - m.begin;
        std::size_t grown = text.size() - taken + own.found.size() * label.size();
        if (grown > text.size()) seen.work += kWorkPerAddedByte * (grown - text.size());
        if (grown > std::max(kGrowth * first_read, kLongestShown)) seen.outcome = Outcome::limit;
    }
    if (scan) *scan = std::move(own);
    return seen;
}

std::uint64_t allowance(std::uint64_t budget, Progress progress) {
    if (progress.total == 0 || progress.done >= progress.total) return budget;
    // budget × (kAhead × done / total + 1 / kHeadShare), in 128 bits: a budget times a count of
    // operations may pass 64.
    unsigned __int128 share = static_cast<unsigned __int128>(budget) *
                              (kAhead * kHeadShare * progress.done + progress.total) /
                              (static_cast<unsigned __int128>(kHeadShare) * progress.total);
    return static_cast<std::uint64_t>(std::min<unsigned __int128>(share, budget));
}

namespace {
std::atomic<std::size_t> round_asked{0};
}

std::size_t round_size(std::size_t ops) {
    if (std::size_t asked = round_asked.load(std::memory_order_relaxed)) return asked;
    return std::max(kRoundLeast, (ops + kRounds - 1) / kRounds);
}

void set_round_size(std::size_t size) { round_asked.store(size, std::memory_order_relaxed); }

std::size_t next_round_end(std::size_t end, std::size_t size) {
    return end + std::clamp(end, kFirstRound, std::max(size, kFirstRound));
}

Panel::Panel(const std::vector<Entrant>& entrants, std::uint64_t budget, std::size_t room)
    : budget_(budget),
      entrants_(entrants),
      work_(entrants.size()),
      left_(entrants.size()),
      aside_(entrants.size()),
      refused_(entrants.size(), 0),
      limit_texts_(entrants.size()) {
    std::vector<std::size_t> kept;
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < entrants.size(); ++i) {
        if (!entrants[i].runnable || entrants[i].footprint > room) {
            refused_[i] = 1;
            put_aside(i);
            continue;
        }
        kept.push_back(i);
        held += entrants[i].footprint;
    }
    shed(std::move(kept), held, room, [&](std::size_t i) { return std::uint64_t{entrants_[i].footprint}; });
    open_round();
}

Panel::Panel(const std::vector<char>& fixed)
    : counting_(false),
      entrants_(fixed.size()),
      work_(fixed.size()),
      left_(fixed.size()),
      aside_(fixed.size()),
      refused_(fixed.size(), 0),
      limit_texts_(fixed.size()) {
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        left_[i].store(Regex::kWorkPerLook, std::memory_order_relaxed);
        if (fixed[i]) put_aside(i);
    }
}

namespace {
// Adds the hash of a text whose look was a limit to `texts`, the distinct ones, a handful and one
// at most.
void note_distinct(std::vector<std::size_t>& texts, std::size_t hash) {
    if (texts.size() <= kHandful && std::ranges::find(texts, hash) == texts.end()) texts.push_back(hash);
}
}  // namespace

void Panel::note_limit(std::size_t pattern, std::size_t hash) {
    std::scoped_lock hold(lock_);
    note_distinct(limit_texts_[pattern], hash);
}

void Sheet::sync() {
    std::size_t now = panel_.decisions();
    if (now == round_) return;
    round_ = now;
    std::ranges::fill(spent_, 0);
}

std::uint64_t Sheet::most(std::size_t pattern) {
    if (!panel_.counting_) return Regex::kWorkPerLook;
    sync();
    std::uint64_t left = panel_.left(pattern);
    return left > spent_[pattern] ? left - spent_[pattern] : 0;
}

void Sheet::add(std::size_t pattern, std::string_view text, const Seen& seen) {
    if (!panel_.counting_) return;
    sync();
    spent_[pattern] += seen.work;
    if (work_[pattern] == 0 && seen.work != 0) touched_.push_back(pattern);
    work_[pattern] += seen.work;
    if (seen.outcome != Outcome::limit) return;
    std::size_t hash = std::hash<std::string_view>{}(text);
    limits_.emplace_back(pattern, hash);
    note_distinct(limit_texts_[pattern], hash);
}

void Sheet::flush() {
    for (std::size_t pattern : touched_) {
        panel_.work_[pattern].fetch_add(work_[pattern], std::memory_order_relaxed);
        work_[pattern] = 0;
    }
    touched_.clear();
    for (const auto& [pattern, hash] : limits_) panel_.note_limit(pattern, hash);
    limits_.clear();
}

void Panel::decide(Progress progress) {
    if (!counting_) return;
    std::uint64_t allowed = allowance(budget_, progress);
    std::vector<std::size_t> kept;
    std::uint64_t spent = 0, sunk = 0;
    for (std::size_t i = 0; i < work_.size(); ++i) {
        Tally t = tally(i);
        if (!aside(i)) {
            if (t.work > allowed) refused_[i] = 1;
            if (t.work <= allowed && t.limit_texts <= kHandful) {
                kept.push_back(i);
                spent += t.work;
                continue;
            }
            put_aside(i);
        }
        if (!refused_[i] && t.limit_texts <= kHandful) sunk += t.work;  // set aside by `shed`
    }
    std::uint64_t forgiven = allowed / kSunkShare + kLeastBudget;
    std::uint64_t owed = std::min(sunk > forgiven ? sunk - forgiven : 0, allowed / kSunkShare);
    shed(std::move(kept), spent, allowed, [&](std::size_t i) { return work_[i].load(std::memory_order_relaxed); },
         owed);
    open_round();
}

template <class Cost>
void Panel::shed(std::vector<std::size_t> kept, std::uint64_t total, std::uint64_t bound, Cost cost,
                 std::uint64_t owed) {
    total += owed;
    if (total <= bound) return;
    std::ranges::sort(kept, [&](std::size_t a, std::size_t b) {
        return goes_before(entrants_[a], cost(a), entrants_[b], cost(b));
    });
    for (std::size_t i : kept) {
        if (total <= bound) break;
        // What a person's patterns set aside had spent is theirs to pay, never the program's own.
        if (entrants_[i].builtin && total - owed <= bound) break;
        if (cost(i) == 0) continue;  // nothing to win
        put_aside(i);
        total -= cost(i);
    }
}

bool Room::Held::operator<(const Held& other) const {
    const Entrant &a = entrant, &b = other.entrant;
    if (goes_before(a, a.footprint, b, b.footprint)) return false;
    return goes_before(b, b.footprint, a, a.footprint) || index < other.index;
}

std::size_t Room::bytes(std::uint64_t needed) {
    if (needed > bytes_ && ops_) bytes_ = room(std::exchange(ops_, nullptr)());
    return bytes_;
}

std::vector<std::size_t> Room::admit(std::size_t index, const Entrant& entrant) {
    if (!entrant.runnable) return {};  // it holds no form that runs, and the panel counts none
    Held held{entrant, index};
    // The panel sets aside its patterns in its order until the rest fit: one it sets aside before
    // one already turned away goes too, though it would fit.
    if (entrant.footprint > bytes(entrant.footprint) || (last_away_ && *last_away_ < held)) return {index};
    kept_.push(held);
    held_ += entrant.footprint;
    std::vector<std::size_t> away;
    while (held_ > bytes(held_)) {
        last_away_ = kept_.top();
        away.push_back(last_away_->index);
        held_ -= last_away_->entrant.footprint;
        kept_.pop();
    }
    return away;
}

void Panel::bound_round(Progress next) {
    if (counting_) leave(allowance(budget_, next));
}

void Panel::open_round() {
    leave(budget_);
    decisions_.fetch_add(1, std::memory_order_release);
}

void Panel::leave(std::uint64_t upto) {
    for (std::size_t i = 0; i < work_.size(); ++i) {
        std::uint64_t work = work_[i].load(std::memory_order_relaxed);
        left_[i].store(aside(i) || work >= upto ? 0 : upto - work, std::memory_order_relaxed);
    }
}

Tally Panel::tally(std::size_t pattern) const {
    std::scoped_lock hold(lock_);
    return {work_[pattern].load(std::memory_order_relaxed), limit_texts_[pattern].size()};
}

std::vector<char> Panel::set_aside() const {
    std::vector<char> out(aside_.size(), 0);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = aside(i);
    return out;
}

Status save_check(std::string_view stored, const Regex& compiled, const Looker& look, bool kept_by_book,
                  std::size_t longest) {
    // The probes are looked at for a limit only: made to be hard, their work says nothing of a book's.
    auto limit = [&](const std::string& probe) { return look(probe).outcome == Outcome::limit; };
    if (!kept_by_book || !compiled.runnable() ||
        std::ranges::any_of(regex_probes::probes(compiled.pattern(), longest), limit))
        return fail("шаблон слишком сложный: {}", stored);
    return {};
}

std::string set_aside_text(std::string_view pattern) {
    return fmt::format("шаблон «{}» слишком сложный и не применяется", pattern);
}

}  // namespace vornelok::judge
