// Amount and date texts come straight out of bank PDFs: any bytes must read as a value or a
// Russian error, never crash, and whatever reads must print back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/decimal.hpp"
#include "core/statement.hpp"
#include "core/store.hpp"
#include "core/text.hpp"
#include "core/view.hpp"

using namespace vornelok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto d = Decimal::parse(input)) {
        auto again = Decimal::parse(d->to_string());
        if (!again || *again != *d || again->scale() != d->scale()) std::abort();
        (void)store::minor(*d);
        (void)view::money(*d);
        if (auto q = d->checked_div(Decimal(7))) (void)q->to_string();
        if (auto p = d->checked_mul(*d)) (void)p->round_dp(2, Rounding::HalfAwayFromZero);
    }
    if (auto m = statement::money(input)) {
        if (m->scale() != 2) std::abort();
    } else if (m.error().empty()) {
        std::abort();
    }
    (void)statement::day(input);
    (void)store::parse_iso(input);
    (void)text::quote(input);
    (void)text::squash(input);
    (void)text::lower(input);
    return 0;
}
