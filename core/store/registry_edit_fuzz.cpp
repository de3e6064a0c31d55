// An edit of the directory comes from the web page as a JSON object: any value must read as an
// edit or be refused with a text, and an edit that reads must write as a text that reads as the
// same edit again, under the tag it was sent with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/store/registry_edit.hpp"

using namespace vornelok::store::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto value = nlohmann::json::parse(input, nullptr, false);
    if (value.is_discarded()) return 0;
    auto edit = read_edit(value);
    if (!edit) {
        if (edit.error().empty()) std::abort();
        return 0;
    }
    if (tag_of(*edit) != value["op"].get_ref<const std::string&>()) std::abort();
    auto written = nlohmann::json::parse(write_edit(*edit), nullptr, false);
    auto again = read_edit(written);
    if (!again || *again != *edit) std::abort();
    return 0;
}
