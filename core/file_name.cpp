/*
 * Rebuilds bytes as UTF-8 one decoded code point at a time; path names take the same route.
 */
#include "core/file_name.hpp"

#include "core/text.hpp"

namespace vornelok {

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        auto cp = text::decode(bytes, pos);
        text::append(out, cp.value);
        // A size of zero would loop forever, so decode must consume at least one byte.
        pos += cp.size;
    }
    return out;
}

std::string file_name(const std::filesystem::path& path) { return lossy(path.filename().native()); }

}  // namespace vornelok
