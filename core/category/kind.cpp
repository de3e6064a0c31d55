/*
 * Converts a category's kind to and from its stored word and decides which directions it covers;
 * parse() compares against text(), so each word is spelled once.
 */
#include "core/category/kind.hpp"

#include "core/text.hpp"

namespace vornelok::category {

Result<Kind> Kind::parse(std::string_view text) {
    for (Value value : {income, spending, refund, outside})
        if (Kind(value).text() == text) return Kind(value);
    return fail("неизвестный вид категории: {}", text::escape(text));
}

std::string_view Kind::text() const {
    switch (value_) {
        case income: return "income";
        case spending: return "spending";
        case refund: return "refund";
        case outside: return "outside";
    }
    // Reached only by a value outside the four enumerators, as each case returns.
    return "outside";
}

bool Kind::applies(bool incoming) const {
    switch (value_) {
        case income: return incoming;
        case spending:
        case refund: return !incoming;
        case outside: return true;
    }
    return false;
}

}  // namespace vornelok::category
