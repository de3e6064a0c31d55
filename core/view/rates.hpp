// The Bank of Russia rate of every currency the book holds operations in, on one day, and the
// category names that stand for a counterparty rather than for one of the user's categories.
#pragma once

#include <set>
#include <string_view>
#include <vector>

#include "core/date.hpp"
#include "core/ledger/book.hpp"

namespace vornelok::view {

// Currency → roubles per unit, in code order. "RUB" is always there with 1; another currency
// only with an operation in the book and a rate stored on or before `day`.
ledger::book::Rates rates_on(const ledger::book::Book& book, Date day);

// The category names some operation of `ops` took from its counterparty; the views point into
// `ops`, which must outlive the set.
std::set<std::string_view> party_categories(const std::vector<ledger::book::Op>& ops);

}  // namespace vornelok::view
