// The broker's answers are outside input: any bytes must read as records with their defaults, or
// as the one page error, never crash; and any text must read as an instant or a Russian error,
// a read instant writing back to a text that reads as the same instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/invest/bond.hpp"
#include "core/invest/model.hpp"
#include "core/invest/wire.hpp"

using namespace vornelok;
using namespace vornelok::invest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto time = wire::parse_time(input)) {
        auto back = wire::parse_time(wire::time_text(*time));
        if (!back || *back != *time || !wire::moscow_day(*time).ok()) std::abort();
    } else if (time.error().empty()) {
        std::abort();
    }
    auto answer = nlohmann::json::parse(input, nullptr, false);
    if (answer.is_discarded()) return 0;
    for (const auto& account : model::accounts(answer))
        if (account.id.empty()) std::abort();
    if (auto found = model::instrument(answer); found && found->uid.empty()) std::abort();
    if (auto page = model::operations(answer)) {
        for (const auto& op : page->operations)
            if (op.id.empty() || op.day != wire::moscow_day(op.time)) std::abort();
        if (page->cursor && page->cursor->empty()) std::abort();
    }
    for (const auto& position : model::portfolio(answer).positions)
        if (position.instrument.empty() || position.currency.empty()) std::abort();
    if (auto info = bond::info(answer); info && info->uid.empty()) std::abort();
    for (const auto& coupon : bond::coupons(answer, "u"))
        if (coupon.instrument != "u" || !coupon.day.ok()) std::abort();
    for (const auto& event : bond::events(answer, "u"))
        if (event.kind != "MTY" && event.kind != "CALL") std::abort();
    (void)wire::integer(answer);
    (void)wire::decimal(answer);
    return 0;
}
