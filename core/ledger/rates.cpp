/*
 * Finds conversion pairs whose incoming leg names the rate in its text. Operations of the two
 * conversion kinds are grouped by booking day; within a day, an incoming leg with a readable rate
 * takes the first free outgoing leg in another currency whose amount agrees. The operations are
 * not changed, so linking is left to the caller.
 */
#include "core/ledger/rates.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/regex.hpp"

namespace vornelok::ledger::rates {
namespace {

using book::Op;

const Decimal kTolerance = Decimal::from_minor(1);  // 0.01: one per cent of the larger amount

const Regex& rate_text() {
    // Only a point counts as the decimal mark: "92,50" yields 92.
    static const Regex re = Regex::constant(R"(по курсу (\d+(?:\.\d+)?))");
    return re;
}

bool is_conversion_kind(const Op& op) { return op.kind() == "conversion" || op.kind() == "own_transfer"; }

// |a − b × rate| within one per cent of the larger of a and b × rate.
bool agrees(const Decimal& a, const Decimal& b, const Decimal& rate) {
    // The caller passes positive amounts. Overflow in any step counts as disagreement. With b =
    // 100 and rate 92.50, a = 9250 fits exactly, while a = 9000 is 250 off against a bound of
    // 92.50.
    auto product = b.checked_mul(rate);
    if (!product) return false;
    Decimal larger = std::max(a, *product);
    auto diff = a.checked_sub(*product);
    auto bound = larger.checked_mul(kTolerance);
    return diff && bound && diff->abs() <= *bound;
}

std::optional<Decimal> stated_rate(const Op& op) {
    auto found = rate_text().captures(op.description());
    if (!found) return std::nullopt;
    auto group = found->group(1);
    if (!group) return std::nullopt;
    auto rate = Decimal::parse(group->text);
    if (!rate) return std::nullopt;
    return *rate;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> fx_pairs(const std::vector<Op>& ops) {
    std::map<Date, std::vector<std::size_t>> days;
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (is_conversion_kind(ops[i])) days[ops[i].book_date].push_back(i);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const auto& [day, positions] : days) {
        std::unordered_set<std::size_t> used;
        for (std::size_t w : positions) {
            const Op& in = ops[w];
            if (!rate_text().matches(in.description())) continue;
            if (!(in.amount > Decimal(0)) || used.contains(w)) continue;
            std::optional<Decimal> rate = stated_rate(in);
            if (!rate) continue;
            for (std::size_t a : positions) {
                const Op& out = ops[a];
                if (!(out.amount < Decimal(0)) || used.contains(a) || out.currency() == in.currency()) continue;
                Decimal o = out.amount.abs();
                // The rate may multiply either leg, so both ways are tried: 100 × 92.50 = 9250, or
                // 9250 × 0.0108 = 99.90 against 100.
                if (agrees(in.amount, o, *rate) || agrees(o, in.amount, *rate)) {
                    found.emplace_back(a, w);
                    used.insert(w);
                    used.insert(a);
                    // The first agreeing leg in position order wins, even if a later one is
                    // closer.
                    break;
                }
            }
        }
    }
    return found;
}

}  // namespace vornelok::ledger::rates
