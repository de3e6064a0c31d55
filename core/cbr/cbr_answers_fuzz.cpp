// The Bank of Russia's answers are outside input: any bytes must read as a list, a series, a
// table or a Russian error, never crash, and whatever reads must keep the readers' promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cbr/fetch.hpp"
#include "core/cbr/macros.hpp"
#include "core/text.hpp"

using namespace vornelok;

namespace {

bool upper_code(std::string_view iso) {
    if (iso.size() != 3) return false;
    for (char c : iso)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& code : cbr::fetch::parse_codes(input)) {
        if (!upper_code(code.iso) || code.id != text::trim(code.id)) std::abort();
        (void)cbr::fetch::valid_id(code.id);
    }
    if (auto series = cbr::fetch::parse_dynamic(input)) {
        for (const auto& [day, rate] : *series) {
            if (!day.ok() || rate.is_negative() || rate.normalize().scale() != rate.scale()) std::abort();
        }
    } else if (series.error().empty()) {
        std::abort();
    }
    for (const auto& month : cbr::macros::parse(input)) {
        if (month.month.size() != 7 || month.month[4] != '-' || month.key_rate.is_negative()) std::abort();
    }
    return 0;
}
