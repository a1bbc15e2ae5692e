// Blocks of many megabytes that are written soon after they are allocated:
// the tree's text renderings and memory streams. Fresh memory costs a page
// fault on the first write to each page; with 4 KiB pages those faults were
// most of the time spent building a rendering of a few hundred megabytes.
// These helpers ask the system for 2 MiB pages instead. The advice is a
// hint: contents and sizes are unchanged whether it is taken or not.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace qs {

inline constexpr size_t kLargePageSize = size_t(2) << 20;

// Asks for large pages behind the whole large pages inside [p, p + bytes).
void AdviseLargePages(void* p, size_t bytes) noexcept;

struct LargeArrayFree {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeArrayFree>;

// An uninitialised array of `count` trivial elements. One of at least a
// large page starts on a large-page boundary and is advised. Throws
// std::bad_alloc when there is no memory.
void* AllocateLargeArray(size_t bytes);
template <typename T>
LargeArray<T> NewLargeArray(size_t count) {
  if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
  return LargeArray<T>(static_cast<T*>(AllocateLargeArray(count * sizeof(T))));
}

}  // namespace qs
