#include "core/sys/pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace vornelok::sys {

void prefer_huge_pages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    auto from = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = (from + kHuge - 1) & ~(kHuge - 1);
    std::uintptr_t end = (from + bytes) & ~(kHuge - 1);
    // A refusal (no huge pages in this kernel) leaves ordinary pages, which work the same.
    if (begin < end) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void populate(const void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    auto from = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = from & ~(kPage - 1);
    std::uintptr_t end = (from + bytes + kPage - 1) & ~(kPage - 1);
    // An older kernel refuses; the pages are then mapped on first touch as usual.
    if (bytes > 0) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace vornelok::sys
