#include "core/ledger/pairs.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "core/sys/workers.hpp"

namespace vornelok::ledger::pairs {
namespace {

using book::Flow;
using book::Op;

constexpr int kWindowDays = 3;  // legs at most this many booking days apart may pair
// Amounts are linked on several threads once each gets this many candidate legs.
constexpr std::size_t kLegsPerWorker = 2048;
constexpr std::size_t kMostWorkers = 8;

// The exact key of an amount: equal values give equal keys whatever their scale (a normalised
// decimal has one mantissa and scale for each value).
struct AmountKey {
    std::string currency;
    Decimal::Mantissa mantissa = 0;
    int scale = 0;
    bool operator==(const AmountKey&) const = default;
};

struct AmountKeyHash {
    std::size_t operator()(const AmountKey& key) const {
        auto low = static_cast<std::uint64_t>(key.mantissa), high = static_cast<std::uint64_t>(key.mantissa >> 64);
        std::size_t h = std::hash<std::string>{}(key.currency);
        for (std::uint64_t part : {low, high, static_cast<std::uint64_t>(key.scale)})
            h = (h ^ std::hash<std::uint64_t>{}(part)) * 0x9E3779B97F4A7C15ull;
        return h;
    }
};

// An incoming leg with its rank among the incoming legs of its currency and amount.
struct Leg {
    Date day;
    std::size_t rank;
    std::size_t position;
};

// The incoming legs of each currency and amount, by booking day then rank: the legs near a day
// are a search away, however long the book.
using Incoming = std::unordered_map<AmountKey, std::vector<Leg>, AmountKeyHash>;

// The outgoing legs of one currency and amount, by booking day, with the incoming legs they may meet.
struct Amount {
    const std::vector<Leg>* ins;
    std::vector<std::vector<std::size_t>> days;
};

std::string_view bank_of(std::string_view folder) { return folder.substr(0, folder.find('/'));
}

int days_apart(const Op& a, const Op& b) {
    auto days = (std::chrono::sys_days{a.book_date} - std::chrono::sys_days{b.book_date}).count();
    return static_cast<int>(days < 0 ? -days : days);
}

AmountKey key_of(const Op& op) {
    Decimal amount = op.amount.abs().normalize();
    return {std::string(op.currency()), amount.mantissa(), amount.scale()};
}

struct Score {
    std::size_t choices;
    int days;
    bool other_bank;
    std::string_view out_account, out_fp, in_account, in_fp;

    auto tie() const { return std::tie(choices, days, other_bank, out_account, out_fp, in_account, in_fp); }
    bool operator<(const Score& other) const { return tie() < other.tie(); }
};

Date shift(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days{days}}; }

// The incoming legs of the outgoing leg's currency and amount (`legs`) it may still pair with,
// in rank order.
std::vector<std::size_t> eligible(const std::vector<Op>& ops, const std::vector<Leg>& legs, std::size_t out) {
    const Op& o = ops[out];
    Date last = shift(o.book_date, kWindowDays);
    std::vector<std::pair<std::size_t, std::size_t>> near;  // rank, position
    for (auto it = std::ranges::lower_bound(legs, shift(o.book_date, -kWindowDays), {}, &Leg::day);
         it != legs.end() && it->day <= last; ++it) {
        const Op& i = ops[it->position];
        if (i.pair || i.contract() == o.contract()) continue;
        near.emplace_back(it->rank, it->position);
    }
    std::ranges::sort(near);
    std::vector<std::size_t> found;
    found.reserve(near.size());
    for (auto [rank, position] : near) found.push_back(position);
    return found;
}

void link(Op& out, Op& in) {
    out.pair = in.id;
    in.pair = out.id;
    out.flow = Flow::transfer;
    in.flow = Flow::transfer;
}

// Links the outgoing legs of one booking day, currency and amount to the incoming legs of that
// currency and amount (`ins`), best score first, until no outgoing leg has a choice.
void pair_day(std::vector<Op>& ops, const std::vector<Leg>& ins, std::vector<std::size_t> outgoing) {
    while (true) {
        std::size_t first = 0;
        std::vector<std::size_t> choices;
        for (; first < outgoing.size(); ++first) {
            choices = eligible(ops, ins, outgoing[first]);
            if (!choices.empty()) break;
        }
        if (first == outgoing.size()) return;
        std::optional<Score> best;
        std::size_t best_out = 0, best_in = 0;
        for (std::size_t k = first; k < outgoing.size(); ++k) {
            std::size_t out = outgoing[k];
            if (k != first) choices = eligible(ops, ins, out);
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
        if (op.amount > Decimal(0)) {
            std::vector<Leg>& legs = incoming[key_of(op)];
            legs.push_back({op.book_date, legs.size(), position});
        } else if (op.amount < Decimal(0)) {
            outgoing[op.book_date].push_back(position);
        }
    }
    for (auto& [key, legs] : incoming)
        std::ranges::sort(legs, [](const Leg& a, const Leg& b) { return std::tie(a.day, a.rank) < std::tie(b.day, b.rank); });
    // Legs of different currencies or amounts never compete for one incoming leg, so each amount
    // is linked on its own, day after day, each day's outgoing legs in their order: the same
    // links, without scanning a busy day's unrelated legs again after every link, and the amounts
    // on several threads, each writing only the legs of its own amounts.
    std::unordered_map<const std::vector<Leg>*, std::size_t> index;  // incoming legs of an amount → its place
    std::vector<Amount> amounts;
    for (auto& [day, legs] : outgoing)
        for (std::size_t position : legs) {
            auto ins = incoming.find(key_of(ops[position]));
            if (ins == incoming.end()) continue;
            auto [at, added] = index.try_emplace(&ins->second, amounts.size());
            if (added) amounts.push_back({&ins->second, {}});
            std::vector<std::vector<std::size_t>>& days = amounts[at->second].days;
            if (days.empty() || ops[days.back().front()].book_date != day) days.emplace_back();
            days.back().push_back(position);
        }
    // Busy amounts first, dealt out in turn, so that the threads get about equal shares.
    std::ranges::stable_sort(amounts, std::greater<>(), [](const Amount& a) { return a.ins->size(); });
    std::size_t workers = sys::workers_for(candidates.size(), kLegsPerWorker, kMostWorkers);
    workers = std::min(workers, std::max<std::size_t>(amounts.size(), 1));
    sys::split(workers, workers, [&](std::size_t w, std::size_t, std::size_t) {
        for (std::size_t a = w; a < amounts.size(); a += workers)
            for (std::vector<std::size_t>& day : amounts[a].days) pair_day(ops, *amounts[a].ins, std::move(day));
    });
}

}  // namespace vornelok::ledger::pairs
