// The kind of a category: which operations its rules apply to and how its totals count.
// Stored in the database as the lower-case word of `text()`.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace vornelok::category {

class Kind {
public:
    enum Value : std::uint8_t {
        income,    // rules apply to incoming operations only
        spending,  // outgoing only
        refund,    // outgoing only
        outside,   // both directions; kept outside the totals
    };

    constexpr Kind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exactly "income", "spending", "refund" or "outside"; no trimming, no case folding.
    static Result<Kind> parse(std::string_view text);
    std::string_view text() const;
    // Whether a rule of this kind may match an operation of that direction.
    bool applies(bool incoming) const;

private:
    Value value_;
};

}  // namespace vornelok::category
