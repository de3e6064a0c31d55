// A change of the budget comes from the web page as a JSON object with sums typed by the user:
// any value must read as a change or be refused with a text, a change must write as the object
// that reads as the same change, and a typed sum that reads has at most two places.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/store/budget.hpp"
#include "core/typed_amount.hpp"

using namespace vornelok;
using namespace vornelok::store::budget;

namespace {

void check_amount(std::string_view typed) {
    auto amount = typed_amount(typed);
    if (!amount) {
        if (amount.error().empty()) std::abort();
    } else if (amount->round_dp(2) != *amount) {
        std::abort();
    }
}

std::optional<std::string> amount_of(const BudgetEdit& edit) {
    if (const auto* account = std::get_if<AccountEdit>(&edit)) return account->amount;
    if (const auto* item = std::get_if<ItemEdit>(&edit)) return item->amount;
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check_amount(input);
    auto value = nlohmann::json::parse(input, nullptr, false);
    if (value.is_discarded()) return 0;
    auto edit = read_edit(value);
    if (!edit) {
        if (edit.error().empty()) std::abort();
        return 0;
    }
    auto again = read_edit(nlohmann::json::parse(edit_json(*edit).dump(), nullptr, false));
    if (!again || *again != *edit) std::abort();
    if (auto amount = amount_of(*edit)) check_amount(*amount);
    return 0;
}
