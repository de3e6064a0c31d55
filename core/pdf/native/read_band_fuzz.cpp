// Fuzzes the whole reading of a PDF file held in memory: loading, pages, fonts and lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/pdf/native/read_band.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = vornelok::pdf::native::Doc::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    if (doc) (void)vornelok::pdf::native::read_doc(*doc, std::nullopt);
    return 0;
}
