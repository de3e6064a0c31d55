// The totals of the operations feed over every matched operation, in roubles: spending, income
// and everything else, with the number of operations in each, those without a rouble value, and
// whether some value came from a Bank of Russia rate rather than the statement.
#pragma once

#include <cstdint>
#include <string>

#include "core/decimal.hpp"
#include "core/ledger/book.hpp"
#include "core/result.hpp"
#include "core/view/json.hpp"
#include "core/view/marks.hpp"

namespace vornelok::view::ops_totals {

struct OpsTotals {
    std::string spending_rub = {};
    std::string income_rub = {};
    std::string neutral_rub = {};
    std::uint64_t spending = 0;
    std::uint64_t income = 0;
    std::uint64_t neutral = 0;
    bool approx = false;
    std::uint64_t unpriced = 0;
};

struct Bucket {
    Decimal sum = Decimal::from_minor(0);
    std::uint64_t count = 0;
};

struct Sums {
    Bucket spending;
    Bucket income;
    Bucket neutral;
    std::uint64_t unpriced = 0;
    bool approx = false;

    // Cancelled operations are left out entirely. "число слишком велико" from the rouble value.
    Status add(const ledger::book::Op& op, const ledger::book::Book& book, const marks::Cancelled& cancelled);
    OpsTotals view() const;
};

void to_json(Json& out, const OpsTotals& v);

}  // namespace vornelok::view::ops_totals
