// Money in and money out kept apart: a positive rouble value adds to `in`, zero or less to `out`
// by its absolute value. The completeness groups and the untracked labels sort by their sum.
#pragma once

#include "core/decimal.hpp"

namespace vornelok::view {

struct Turnover {
    Decimal in = Decimal::from_minor(0);
    Decimal out = Decimal::from_minor(0);

    void add(const Decimal& rub) {
        if (rub > Decimal::from_minor(0))
            in += rub;
        else
            out -= rub;
    }
    Decimal total() const { return in + out; }
};

}  // namespace vornelok::view
