// Currency conversions: links the two legs of a conversion between the user's own accounts
// through their `pair` fields, first by a stated rate, then, among the remaining legs of one bank
// and one booking day, by how close their rouble values are (within 10 % or one rouble).
// Only `pair` changes; the flow stays "конвертация".
#pragma once

#include <vector>

#include "core/cbr/rates.hpp"
#include "core/ledger/book.hpp"

namespace vornelok::ledger::fx_pair {

void pair_conversions(std::vector<book::Op>& ops, const cbr::CbrRates& rates);

}  // namespace vornelok::ledger::fx_pair
