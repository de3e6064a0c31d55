// Large arrays filled once, such as the loaded book: asking the kernel for huge pages before the
// first write turns thousands of page faults into a few. Only a hint; contents never change.
#pragma once

#include <cstddef>

namespace vornelok::sys {

// Huge pages for the whole 2 MiB stretches inside `bytes` from `data`; smaller arrays are left be.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Maps every page of the stretch now, writable, without changing what any page holds. Called on
// another thread before an array is filled, it takes the kernel's first-touch work (clearing
// fresh pages) off the thread that fills it; safe while that thread writes. Only a hint.
void populate(const void* data, std::size_t bytes);

}  // namespace vornelok::sys
