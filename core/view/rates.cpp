#include "core/view/rates.hpp"

namespace vornelok::view {

namespace {
constexpr std::string_view kRouble = "RUB";
}

ledger::book::Rates rates_on(const ledger::book::Book& book, Date day) {
    // Operations come in long runs of one account, so most of them repeat the last code seen.
    std::set<std::string_view> codes{kRouble};
    std::string_view last;
    for (const ledger::book::Op& op : book.ops) {
        if (op.currency() == last) continue;
        last = op.currency();
        codes.insert(last);
    }
    ledger::book::Rates rates;
    for (std::string_view code : codes)
        if (auto rate = book.rates.on(code, day)) rates.emplace(code, *rate);
    return rates;
}

std::set<std::string_view> party_categories(const std::vector<ledger::book::Op>& ops) {
    std::set<std::string_view> names;
    TextIndex met;  // each shared label compared once, not once per operation
    for (const ledger::book::Op& op : ops)
        if (op.from_party && met.add(op.category).second) names.insert(op.category);
    return names;
}

}  // namespace vornelok::view
