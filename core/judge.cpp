#include "core/judge.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/regex_probes.hpp"
#include "core/text.hpp"

namespace vornelok::judge {

std::uint64_t budget(std::size_t texts) { return std::max(kLeastBudget, kStepsPerText * texts); }

Verdict verdict(const Tally& tally, std::size_t texts) {
    bool overspent = tally.work > budget(texts);
    return {.refused = overspent || tally.limit_texts > 0, .set_aside = overspent || tally.limit_texts > kHandful};
}

Seen rule_look(const Regex& pattern, std::string_view text) {
    Look look = pattern.look(text);
    return {look.outcome, look.steps};
}

Seen alias_look(const Regex& pattern, std::string_view label, std::string_view text, Scan* scan) {
    Scan own = pattern.scan(text);
    Seen seen{own.limit ? Outcome::limit : own.found.empty() ? Outcome::no : Outcome::yes, own.steps};
    if (seen.outcome == Outcome::yes) {
        std::size_t taken = 0;
        for (const Match& m : own.found) taken += m.end - m.begin;
        std::size_t grown = text.size() - taken + own.found.size() * label.size();
        if (grown > text.size()) seen.work += kStepsPerByte * (grown - text.size());
        if (grown > std::max(kGrowth * text.size(), kLongestShown)) seen.outcome = Outcome::limit;
    }
    if (scan) *scan = std::move(own);
    return seen;
}

std::vector<std::string_view> distinct(std::span<const std::string_view> texts) {
    std::vector<std::string_view> out;
    std::unordered_set<std::string_view> seen;
    for (std::string_view text : texts)
        if (!text.empty() && seen.insert(text).second) out.push_back(text);
    return out;
}

namespace {

// Adds one look to a tally of distinct texts.
void add(Tally& tally, const Seen& seen) {
    tally.work += seen.work;
    if (seen.outcome == Outcome::limit) ++tally.limit_texts;
}

}  // namespace

Status save_check(std::string_view stored, const Regex& compiled, const Looker& look,
                  std::span<const std::string_view> texts) {
    std::vector<std::string_view> book = distinct(texts);
    std::size_t longest = 0;
    for (std::string_view text : book) longest = std::max(longest, text::length(text));
    Tally tally;
    auto refused = [&](std::string_view text) {
        add(tally, look(text));
        return verdict(tally, book.size()).refused;
    };
    bool over = std::ranges::any_of(book, refused);
    // The probes are looked at for a limit only: made to be hard, their work says nothing of a book's.
    auto limit = [&](const std::string& probe) { return look(probe).outcome == Outcome::limit; };
    if (over || std::ranges::any_of(regex_probes::probes(compiled.pattern(), longest), limit))
        return fail("шаблон слишком сложный: {}", stored);
    return {};
}

Tally book_tally(const Looker& look, std::span<const std::string_view> texts) {
    Tally tally;
    std::unordered_set<std::string_view> limits;
    for (std::string_view text : texts) {
        Seen seen = look(text);
        tally.work += seen.work;
        if (seen.outcome == Outcome::limit) {
            limits.insert(text);
            tally.limit_texts = limits.size();
        }
        if (verdict(tally, texts.size()).set_aside) break;
    }
    return tally;
}

std::string set_aside_text(std::string_view pattern) {
    return fmt::format("шаблон «{}» слишком сложный и не применяется", pattern);
}

Tallies::Tallies(std::size_t patterns, std::size_t most_texts)
    : most_texts_(most_texts), work_(patterns), aside_(patterns), limit_texts_(patterns) {}

Tallies::Tallies(const std::vector<char>& fixed) : Tallies(fixed.size(), 0) {
    counting_ = false;
    for (std::size_t i = 0; i < fixed.size(); ++i) aside_[i].store(fixed[i] != 0, std::memory_order_relaxed);
}

void Tallies::add(std::size_t pattern, std::string_view text, const Seen& seen) {
    if (!counting_) return;
    Tally so_far;
    so_far.work = work_[pattern].fetch_add(seen.work, std::memory_order_relaxed) + seen.work;
    if (seen.outcome == Outcome::limit) {
        std::scoped_lock hold(lock_);
        limit_texts_[pattern].emplace(text);
        so_far.limit_texts = limit_texts_[pattern].size();
    }
    if (verdict(so_far, most_texts_).set_aside) aside_[pattern].store(true, std::memory_order_release);
}

Tally Tallies::tally(std::size_t pattern) const {
    std::scoped_lock hold(lock_);
    return {work_[pattern].load(std::memory_order_relaxed), limit_texts_[pattern].size()};
}

std::vector<char> Tallies::set_aside(std::size_t texts) const {
    std::vector<char> out(aside_.size(), 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = counting_ ? verdict(tally(i), texts).set_aside : aside(i);
    return out;
}

}  // namespace vornelok::judge
