#include "core/invest/analytics/result.hpp"

namespace vornelok::invest::analytics::result {

std::optional<std::string_view> class_of(std::string_view code) {
    if (code.starts_with("INPUT") || code == "INP_MULTI") return "in";
    if (code.starts_with("OUTPUT") || code == "OUT_MULTI") return "out";
    if (code == "COUPON") return "coupon";
    if (code == "DIVIDEND" || code == "DIV_EXT" || code == "DIVIDEND_TRANSFER") return "dividend";
    if (code.contains("TAX")) return "tax";
    if (code.contains("FEE") || code.contains("COMMISSION")) return "fee";
    return std::nullopt;
}

}  // namespace vornelok::invest::analytics::result
