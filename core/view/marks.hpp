// Storno and refund marks of the operations feed: a credit whose text begins with "Отмена" or
// "Сторно" cancels itself and the latest matching debit of the same account and amount booked at
// most 30 days before it; a positive spending is a refund.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ledger/book.hpp"

namespace vornelok::view::marks {

using Cancelled = std::unordered_set<std::int64_t>;

// Every storno credit of `ops` and the debit each one cancels, earlier credits choosing first.
Cancelled cancelled(const std::vector<ledger::book::Op>& ops);

// "cancel", "refund" or none.
std::optional<std::string_view> mark(const ledger::book::Op& op, const Cancelled& cancelled);

}  // namespace vornelok::view::marks
