#include "core/view.hpp"

namespace vornelok::view {

std::string money(const Decimal& amount) {
    // Padding can only fail for amounts near the mantissa's limit; they print rounded.
    Decimal rounded = amount.round_dp(2);
    return rounded.rescaled(2).value_or(rounded).to_string();
}

std::optional<std::string> money(const std::optional<Decimal>& amount) {
    if (!amount) return std::nullopt;
    return money(*amount);
}

}  // namespace vornelok::view
