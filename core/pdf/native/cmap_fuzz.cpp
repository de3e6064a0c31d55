// Fuzzes the character-map parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pdf/native/cmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The result is dropped: a run fails only if parsing crashes, hangs or trips a sanitizer.
    vornelok::pdf::native::cmap::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
