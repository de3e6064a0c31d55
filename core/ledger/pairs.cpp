#include "core/ledger/pairs.hpp"

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace vornelok::ledger::pairs {
namespace {

using book::Flow;
using book::Op;

constexpr int kWindowDays = 3;  // legs at most this many booking days apart may pair

// The exact key of an amount: equal values give equal keys whatever their scale.
struct AmountKey {
    std::string currency;
    std::string amount;  // the normalised decimal text
    bool operator==(const AmountKey&) const = default;
};

struct AmountKeyHash {
    std::size_t operator()(const AmountKey& key) const {
        return std::hash<std::string>{}(key.currency) * 31 + std::hash<std::string>{}(key.amount);
    }
};

using Incoming = std::unordered_map<AmountKey, std::vector<std::size_t>, AmountKeyHash>;

std::string_view bank_of(std::string_view folder) { return folder.substr(0, folder.find('/'));
}

int days_apart(const Op& a, const Op& b) {
    auto days = (std::chrono::sys_days{a.book_date} - std::chrono::sys_days{b.book_date}).count();
    return static_cast<int>(days < 0 ? -days : days);
}

AmountKey key_of(const Op& op) { return {std::string(op.currency()), op.amount.abs().normalize().to_string()}; }

struct Score {
    std::size_t choices;
    int days;
    bool other_bank;
    std::string_view out_account, out_fp, in_account, in_fp;

    auto tie() const { return std::tie(choices, days, other_bank, out_account, out_fp, in_account, in_fp); }
    bool operator<(const Score& other) const { return tie() < other.tie(); }
};

std::vector<std::size_t> eligible(const std::vector<Op>& ops, const Incoming& incoming, std::size_t out) {
    std::vector<std::size_t> found;
    auto it = incoming.find(key_of(ops[out]));
    if (it == incoming.end()) return found;
    const Op& o = ops[out];
    for (std::size_t in : it->second) {
        const Op& i = ops[in];
        if (i.pair || i.contract() == o.contract() || days_apart(i, o) > kWindowDays) continue;
        found.push_back(in);
    }
    return found;
}

void link(Op& out, Op& in) {
    out.pair = in.id;
    in.pair = out.id;
    out.flow = Flow::transfer;
    in.flow = Flow::transfer;
}

// Links the legs of one booking day, best score first, until no outgoing leg has a choice.
void pair_day(std::vector<Op>& ops, const Incoming& incoming, std::vector<std::size_t> outgoing) {
    while (true) {
        std::size_t first = 0;
        std::vector<std::size_t> choices;
        for (; first < outgoing.size(); ++first) {
            choices = eligible(ops, incoming, outgoing[first]);
            if (!choices.empty()) break;
        }
        if (first == outgoing.size()) return;
        std::optional<Score> best;
        std::size_t best_out = 0, best_in = 0;
        for (std::size_t k = first; k < outgoing.size(); ++k) {
            std::size_t out = outgoing[k];
            if (k != first) choices = eligible(ops, incoming, out);
            const Op& o = ops[out];
            for (std::size_t in : choices) {
                const Op& i = ops[in];
                Score score{choices.size(), days_apart(o, i), bank_of(o.account()) != bank_of(i.account()),
                            o.account(), o.fp(), i.account(), i.fp()};
                if (!best || score < *best) {
                    best = score;
                    best_out = k;
                    best_in = in;
                }
            }
        }
        link(ops[outgoing[best_out]], ops[best_in]);
        outgoing.erase(outgoing.begin() + static_cast<std::ptrdiff_t>(best_out));
    }
}

}  // namespace

void pair(std::vector<Op>& ops, const std::vector<std::size_t>& candidates) {
    Incoming incoming;
    std::map<Date, std::vector<std::size_t>> outgoing;
    for (std::size_t position : candidates) {
        const Op& op = ops[position];
        if (op.amount > Decimal(0))
            incoming[key_of(op)].push_back(position);
        else if (op.amount < Decimal(0))
            outgoing[op.book_date].push_back(position);
    }
    // Legs of different currencies or amounts never compete for one incoming leg, so each
    // (day, currency, amount) group is linked on its own: the same links, without scanning a
    // busy day's unrelated legs again after every link.
    for (auto& [day, legs] : outgoing) {
        std::unordered_map<AmountKey, std::vector<std::size_t>, AmountKeyHash> groups;
        std::vector<AmountKey> order;
        for (std::size_t position : legs) {
            AmountKey key = key_of(ops[position]);
            auto [it, added] = groups.try_emplace(key);
            if (added) order.push_back(key);
            it->second.push_back(position);
        }
        for (const AmountKey& key : order) pair_day(ops, incoming, std::move(groups[key]));
    }
}

}  // namespace vornelok::ledger::pairs
