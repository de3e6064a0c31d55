// Large arrays filled once, such as the loaded book: asking the kernel for huge pages before the
// first write turns thousands of page faults into a few. Only a hint; contents never change.
#pragma once

#include <cstddef>
#include <vector>

namespace vornelok::sys {

// Huge pages for the whole 2 MiB stretches inside `bytes` from `data`; smaller arrays are left be.
void prefer_huge_pages(const void* data, std::size_t bytes);

// `count` copies of `value` in an array asked for huge pages before its first write.
template <class T>
std::vector<T> filled(std::size_t count, const T& value = T{}) {
    std::vector<T> out;
    out.reserve(count);
    prefer_huge_pages(out.data(), count * sizeof(T));
    out.assign(count, value);
    return out;
}

// A copy of `from` in an array asked for huge pages before its first write.
template <class T>
std::vector<T> copied(const std::vector<T>& from) {
    std::vector<T> out;
    out.reserve(from.size());
    prefer_huge_pages(out.data(), from.size() * sizeof(T));
    out.assign(from.begin(), from.end());
    return out;
}

// Maps every page of the stretch now, writable, without changing what any page holds. Called on
// another thread before an array is filled, it takes the kernel's first-touch work (clearing
// fresh pages) off the thread that fills it; safe while that thread writes. Only a hint.
void populate(const void* data, std::size_t bytes);

// Keeps the memory a command frees for the next allocations instead of handing it back to the
// system: a read command makes and drops arrays the size of the book several times, and every
// page the system hands out afresh costs a fault (on a virtual machine, over ten microseconds).
// Called once, first thing in a program.
void keep_freed_memory();

}  // namespace vornelok::sys
