/*
 * Pairs conversion legs in two passes that write nothing but the `pair` field. Legs matched by a
 * stated rate are linked first; the unpaired rest is grouped by booking day and bank, each group
 * is matched greedily on rouble values, and the chosen pairs are linked. The order matters,
 * because grouping skips legs that already have a pair.
 */
#include "core/ledger/fx_pair.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "core/ledger/rates.hpp"

namespace vornelok::ledger::fx_pair {
namespace {

using book::Flow;
using book::Op;

const Decimal kShare = Decimal::from_parts(10, 2).value();  // 0.10 of the larger rouble value
const Decimal kRouble = Decimal(1);

std::string_view bank_of(std::string_view folder) { return folder.substr(0, folder.find('/'));
}

// Leaves both legs alone if either is already paired: rates::fx_pairs does not look at `pair`, so
// it can offer such legs, and overwriting one would leave its old partner pointing at it.
void link(std::vector<Op>& ops, std::size_t a, std::size_t b) {
    if (ops[a].pair || ops[b].pair) return;
    ops[a].pair = ops[b].id;
    ops[b].pair = ops[a].id;
}

struct Candidate {
    Decimal score;  // |V_o − V_i| / max(V_o, V_i)
    std::size_t out;
    std::size_t in;
};

// Empty when there is no rate for the day or the product overflows; such a leg never becomes a
// candidate.
std::optional<Decimal> rouble_value(const Op& op, const cbr::CbrRates& rates) {
    auto rate = rates.on(op.currency(), op.date);
    if (!rate) return std::nullopt;
    return op.amount.abs().checked_mul(*rate);
}

std::optional<Candidate> candidate(const std::vector<Op>& ops, std::size_t o, std::size_t i,
                                   const cbr::CbrRates& rates) {
    if (ops[o].currency() == ops[i].currency()) return std::nullopt;
    auto vo = rouble_value(ops[o], rates);
    auto vi = rouble_value(ops[i], rates);
    if (!vo || !vi) return std::nullopt;
    Decimal diff = (*vo - *vi).abs();
    Decimal larger = std::max(*vo, *vi);
    // With USD at 90, −100 USD is worth 9000: 8200 RUB differs by 800, inside the bound of 900,
    // and scores about 0.089, while 8000 RUB differs by 1000 and drops out. The one-rouble test
    // admits tiny sums, such as 0.90 against 1.50.
    if (!(diff <= larger * kShare || diff <= kRouble)) return std::nullopt;
    // Both legs worth nothing in roubles are as close as legs can be.
    Decimal score = larger.is_zero() ? Decimal(0) : diff / larger;
    return Candidate{score, o, i};
}

std::vector<std::pair<std::size_t, std::size_t>> match_group(const std::vector<Op>& ops,
                                                             const std::vector<std::size_t>& group,
                                                             const cbr::CbrRates& rates) {
    std::vector<Candidate> kept;
    for (std::size_t o : group) {
        if (!(ops[o].amount < Decimal(0))) continue;
        for (std::size_t i : group) {
            if (!(ops[i].amount > Decimal(0))) continue;
            if (auto c = candidate(ops, o, i, rates)) kept.push_back(*c);
        }
    }
    // Closest pairs come first, so the loop below gives a contested leg to its nearest partner;
    // equal scores go by position, which keeps the result repeatable.
    std::ranges::sort(kept, [](const Candidate& a, const Candidate& b) {
        return std::tie(a.score, a.out, a.in) < std::tie(b.score, b.out, b.in);
    });
    std::unordered_set<std::size_t> taken;
    std::vector<std::pair<std::size_t, std::size_t>> chosen;
    for (const Candidate& c : kept) {
        if (taken.contains(c.out) || taken.contains(c.in)) continue;
        taken.insert(c.out);
        taken.insert(c.in);
        chosen.emplace_back(c.out, c.in);
    }
    return chosen;
}

}  // namespace

void pair_conversions(std::vector<Op>& ops, const cbr::CbrRates& rates) {
    for (auto [out, in] : rates::fx_pairs(ops)) link(ops, out, in);
    std::map<std::pair<Date, std::string_view>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].flow == Flow::conversion && !ops[i].pair) groups[{ops[i].book_date, bank_of(ops[i].account())}].push_back(i);
    std::vector<std::pair<std::size_t, std::size_t>> recorded;
    for (const auto& [key, group] : groups) {
        auto chosen = match_group(ops, group, rates);
        recorded.insert(recorded.end(), chosen.begin(), chosen.end());
    }
    for (auto [out, in] : recorded) link(ops, out, in);
}

}  // namespace vornelok::ledger::fx_pair
