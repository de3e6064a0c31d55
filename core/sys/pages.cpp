#include "core/sys/pages.hpp"

#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

void keep_freed_memory() {
#ifdef __GLIBC__
    // Arrays up to the allocator's largest threshold come from its heaps, where a freed one is
    // reused, rather than from mappings of their own that are unmapped when freed.
    constexpr int kOwnMappingFrom = 32 << 20;
    // Free memory at the top of a heap is given back only beyond this.
    constexpr int kGiveBackFrom = 256 << 20;
    (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    (void)::mallopt(M_TRIM_THRESHOLD, kGiveBackFrom);
#endif
}

}  // namespace vornelok::sys
