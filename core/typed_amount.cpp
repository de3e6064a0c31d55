#include "core/typed_amount.hpp"

#include <string>

#include "core/text.hpp"

namespace vornelok {

Result<Decimal> typed_amount(std::string_view typed) {
    std::string plain;
    for (std::size_t at = 0; at < typed.size();) {
        text::CodePoint c = text::decode(typed, at);
        if (c.value == U',')
            plain += '.';
        else if (c.value == U'\u2212')
            plain += '-';
        else if (!text::is_space(c.value))
            plain.append(typed, at, c.size);
        at += c.size;
    }
    auto amount = Decimal::parse(plain);
    if (!amount) return fail("не сумма: {}", text::escape(typed));
    if (amount->round_dp(2) != *amount) return fail("больше двух знаков после запятой");
    return *amount;
}

}  // namespace vornelok
