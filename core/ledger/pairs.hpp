// Own-transfer pairing: links an outgoing and an incoming operation of the user's own accounts
// that carry the same currency and amount within three booking days. Pairing never changes
// amounts or categories, only `flow` and `pair` of the two legs, and never unlinks anything.
#pragma once

#include <cstddef>
#include <vector>

#include "core/ledger/book.hpp"

namespace vornelok::ledger::pairs {

// `candidates`: ascending positions of unclassified transfer candidates in `ops`.
void pair(std::vector<book::Op>& ops, const std::vector<std::size_t>& candidates);

}  // namespace vornelok::ledger::pairs
