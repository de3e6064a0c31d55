/*
 * Totals the operations that go to untracked labels and helps to mark more of them. `untracked`
 * groups classified operations by label and sorts the groups by turnover. `untracked_suggest`
 * pulls numbers and titles out of chosen operations and ranks them by how many share them;
 * `untracked_preview` then counts what a label and pattern would regroup. The book is read and not
 * changed.
 */
#include "core/view/untracked.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_set>

#include "core/accounts.hpp"
#include "core/decimal.hpp"
#include "core/regex.hpp"
#include "core/registry.hpp"
#include "core/text.hpp"
#include "core/view.hpp"
#include "core/view/turnover.hpp"

namespace vornelok::view::untracked {

namespace {

// The count also grows for an operation without a rate, so it can cover more operations than the
// turnover does.
struct Sums {
    std::uint64_t count = 0;
    Turnover turnover;
};

}  // namespace

Result<Untracked> untracked(const ledger::book::Book& book, const std::vector<ledger::book::Op>& ops,
                            std::set<std::string>& missing) {
    Untracked result;
    // With no untracked labels the defaults stand: zero counts and "0.00" sums.
    if (book.untracked.empty()) return result;
    // The keys are views of the party texts, copied into strings when the result is built. The
    // map's label order later settles ties.
    std::map<std::string_view, Sums> labels;
    for (const ledger::book::Op& op : ops) {
        if (!book.to_untracked(op)) continue;
        Sums& sums = labels[op.party()];
        ++sums.count;
        // An error ends the whole calculation, while an empty value means a missing rate and just
        // records the currency.
        std::optional<Decimal> rub = TRY(book.rub(op, {}));
        if (rub)
            sums.turnover.add(*rub);
        else
            missing.emplace(op.currency());
    }
    std::vector<std::pair<std::string_view, Sums>> order(labels.begin(), labels.end());
    // A label with 100 in and 50 out weighs 150 and follows one with 200 out. The stable sort
    // leaves equal turnovers in label order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second.turnover.total() > b.second.turnover.total(); });
    Turnover total;
    for (const auto& [label, sums] : order) {
        result.count += sums.count;
        total.in += sums.turnover.in;
        total.out += sums.turnover.out;
        auto bank = book.untracked.find(label);
        result.accounts.push_back({.label = std::string(label),
                                   .bank = bank == book.untracked.end() ? std::string() : bank->second,
                                   .count = sums.count,
                                   .in_rub = money(sums.turnover.in),
                                   .out_rub = money(sums.turnover.out)});
    }
    result.in_rub = money(total.in);
    result.out_rub = money(total.out);
    return result;
}

void to_json(Json& out, const UntrackedAccount& v) {
    out = Json{{"label", v.label}, {"bank", v.bank}, {"count", v.count}, {"in_rub", v.in_rub}, {"out_rub", v.out_rub}};
}

void to_json(Json& out, const Untracked& v) {
    out = Json{{"count", v.count}, {"in_rub", v.in_rub}, {"out_rub", v.out_rub}, {"accounts", v.accounts}};
}

}  // namespace vornelok::view::untracked

namespace vornelok::view::untracked {

namespace {

using ledger::book::Op;
using mark::MarkSuggestion;

// Must equal the suggestions' kind text exactly, or the tie-break in `untracked_suggest` has no
// effect.
constexpr std::string_view kText = "текст";

// Group 1 holds the digits alone: "договор № 123456" gives "123456". Fewer than six digits do not
// match.
const Regex& contract_number() {
    static const Regex re = Regex::constant(R"re((?i)договор\w*\s*(?:№\s*)?(\d{6,}))re");
    return re;
}

// KZ, two digits and sixteen capitals or digits make twenty characters; the word boundaries keep
// it from matching inside a longer code.
const Regex& kz_account() {
    static const Regex re = Regex::constant(R"re(\bKZ\d{2}[0-9A-Z]{16}\b)re");
    return re;
}

const Regex& long_number() {
    static const Regex re = Regex::constant(R"re(\d{9,})re");
    return re;
}

const Regex& letter_or_digit() {
    static const Regex re = Regex::constant(R"re(^[\p{Alphabetic}\p{N}])re");
    return re;
}

// The code point that ends just before byte `end`.
std::string_view previous_char(std::string_view text, std::size_t end) {
    // `end` must be above zero, or the subtraction wraps. The loop steps back over UTF-8
    // continuation bytes, so a two-byte Cyrillic letter comes back whole.
    std::size_t begin = end - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    return text.substr(begin, end - begin);
}

// Ten digits starting with 9, or eleven starting with 7 or 8. An account number of the same shape
// is dropped too.
bool phone_like(std::string_view digits) {
    std::size_t n = text::length(digits);
    return (n == 10 && digits.starts_with('9')) || (n == 11 && (digits.starts_with('7') || digits.starts_with('8')));
}

// A free-standing long number: not after "+", a letter or a digit, and not shaped like a phone.
bool number_candidate(std::string_view text, const Match& m) {
    // A match at the very start has no character before it to check. In "AB123456789" the B
    // rejects the number as the tail of a code.
    if (m.begin > 0) {
        std::string_view before = previous_char(text, m.begin);
        if (before == "+" || letter_or_digit().matches(before)) return false;
    }
    return !phone_like(m.text);
}

std::vector<MarkSuggestion> candidates(const Op& op) {
    std::string text = text::squash(op.stored_description());
    std::vector<MarkSuggestion> list;
    // Group 1 is a required part of the pattern, so it is present in every match. The order of
    // these steps matters: it settles which suggestion comes first among equal counts.
    for (const Captures& c : contract_number().captures_all(text)) mark::add_candidate(list, c.group(1)->text, "договор");
    for (const Match& m : ::vornelok::accounts::account_pattern().find_all(text)) mark::add_candidate(list, m.text, "счёт");
    for (const Match& m : kz_account().find_all(text)) mark::add_candidate(list, m.text, "счёт");
    for (const Match& m : long_number().find_all(text))
        if (number_candidate(text, m)) mark::add_candidate(list, m.text, "номер");
    mark::add_title(list, op, text);
    return list;
}

}  // namespace

std::vector<MarkSuggestion> untracked_suggest(const ledger::book::Book& book, const std::vector<std::int64_t>& ids) {
    // A set, so an id passed twice does not count its operation twice.
    std::unordered_set<std::int64_t> chosen(ids.begin(), ids.end());
    struct Entry {
        MarkSuggestion suggestion;
        std::uint64_t count = 0;
    };
    std::vector<Entry> merged;
    for (const Op& op : book.ops) {
        if (!chosen.contains(op.id)) continue;
        for (MarkSuggestion& s : candidates(op)) {
            // Suggestions merge by pattern alone, and the first one met keeps its kind.
            auto found = std::ranges::find(merged, s.pattern, [](const Entry& e) { return e.suggestion.pattern; });
            if (found != merged.end())
                ++found->count;
            else
                merged.push_back({std::move(s), 1});
        }
    }
    // A pattern counted three times precedes one counted twice. At equal counts text suggestions
    // go last, and the rest keep the order in which they were met.
    std::ranges::stable_sort(merged, [](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.suggestion.kind != kText && b.suggestion.kind == kText;
    });
    std::vector<MarkSuggestion> out;
    for (Entry& e : merged) out.push_back(std::move(e.suggestion));
    return out;
}

Result<UntrackedPreview> untracked_preview(const store::sqlite::Connection& db, const ledger::book::Book& book,
                                           std::string_view label, std::string_view pattern) {
    mark::WithIds with = TRY(mark::preview_with_ids(db, book, label, pattern));
    // The typed label may carry spaces around it, which would keep it from equalling a party's
    // label.
    std::string_view trimmed = text::trim(label);
    std::vector<Op> ops = book.classified();
    // Moves out just the preview; the gained ids in `with` are still needed below.
    UntrackedPreview out{std::move(with.preview), 0};
    for (const Op& op : ops) {
        bool counted = op.flow == ledger::book::Flow::spending || op.flow == ledger::book::Flow::income;
        // One condition joined by "or", so an operation both gained by the pattern and already
        // under the label counts once.
        if (counted && (with.gained.contains(op.id) || op.party() == trimmed)) ++out.regroup;
    }
    return out;
}

void to_json(Json& out, const UntrackedPreview& v) {
    // The preview fills the object first, and the count is then added beside its fields at the
    // same level.
    to_json(out, v.preview);
    out["regroup"] = v.regroup;
}

}  // namespace vornelok::view::untracked
