// Conversions by stated rate: the incoming leg's text names the rate ("по курсу 92.50") and the
// amounts of two legs booked the same day agree with it within 1 %, either way round.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/ledger/book.hpp"

namespace vornelok::ledger::rates {

// (outgoing position, incoming position) in the order found; reads only.
std::vector<std::pair<std::size_t, std::size_t>> fx_pairs(const std::vector<book::Op>& ops);

}  // namespace vornelok::ledger::rates
