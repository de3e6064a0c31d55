// The update manifest comes from the update server: any text must read as a release, as none, or
// be refused with a text; a release is always newer than the running version, and its signature
// text is read like a downloaded .minisig.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/sys/minisign.hpp"
#include "core/sys/update.hpp"

using namespace vornelok::sys;

namespace {

using Version = std::array<std::uint64_t, 3>;

std::optional<Version> version_of(std::string_view text) {
    Version parts{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 && (at == end || *at++ != '.')) return std::nullopt;
        auto [next, error] = std::from_chars(at, end, parts[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return parts;
}

void check(std::string_view manifest, std::string_view running) {
    auto release = update::newer(manifest, running);
    if (!release) {
        if (release.error().empty()) std::abort();
        return;
    }
    if (!*release) return;
    auto version = version_of((*release)->version);
    if (!version || *version <= *version_of(running)) std::abort();
    auto signature = minisign::signature_of((*release)->signature);
    if (!signature && signature.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input, "1.22.2");
    check(input, "0.0.0");
    return 0;
}
