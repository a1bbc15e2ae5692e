#include "platform/core/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace qs {

void AdviseLargePages(void* p, size_t bytes) noexcept {
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t first = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
  uintptr_t last = (start + bytes) & ~(kLargePageSize - 1);
  if (last > first)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* AllocateLargeArray(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* p = nullptr;
  if (bytes >= kLargePageSize) {
    // aligned_alloc wants a size that is a multiple of the alignment.
    size_t rounded = (bytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
    if (rounded < bytes) throw std::bad_alloc();
    p = std::aligned_alloc(kLargePageSize, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
  } else {
    p = std::malloc(bytes);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace qs
