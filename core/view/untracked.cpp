#include "core/view/untracked.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "core/decimal.hpp"
#include "core/view.hpp"
#include "core/view/turnover.hpp"

namespace vornelok::view::untracked {

namespace {

struct Sums {
    std::uint64_t count = 0;
    Turnover turnover;
};

}  // namespace

Untracked untracked(const ledger::book::Book& book, const std::vector<ledger::book::Op>& ops,
                    std::set<std::string>& missing) {
    Untracked result;
    if (book.untracked.empty()) return result;
    std::map<std::string_view, Sums> labels;
    for (const ledger::book::Op& op : ops) {
        if (!book.to_untracked(op)) continue;
        Sums& sums = labels[op.party()];
        ++sums.count;
        auto rub = book.rub(op, {});
        if (rub)
            sums.turnover.add(*rub);
        else
            missing.emplace(op.currency());
    }
    std::vector<std::pair<std::string_view, Sums>> order(labels.begin(), labels.end());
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
