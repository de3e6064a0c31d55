// An update package's listing is what tar says of a downloaded archive before anything is
// unpacked: the names, a zero byte, then the long form. A listing the check accepts has only
// plain files and folders (no link, no device), no absolute name and no "..", one kind per name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/sys/process.hpp"
#include "core/sys/update.hpp"

using namespace vornelok::sys;

namespace {

bool escapes(std::string_view name) {
    if (name.starts_with('/')) return true;
    while (true) {
        auto end = name.find('/');
        if (name.substr(0, end) == "..") return true;
        if (end == std::string_view::npos) return false;
        name.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto cut = input.find('\0');
    std::string_view names = input.substr(0, cut);
    std::string_view long_form = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    auto checked = update::check_listing(names, long_form);
    if (!checked) {
        if (checked.error().empty()) std::abort();
        return 0;
    }
    auto entries = lines(names);
    auto kinds = lines(long_form);
    if (entries.empty() || entries.size() != kinds.size()) std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kinds[i].empty() || (kinds[i][0] != '-' && kinds[i][0] != 'd')) std::abort();
        if (escapes(entries[i])) std::abort();
    }
    return 0;
}
