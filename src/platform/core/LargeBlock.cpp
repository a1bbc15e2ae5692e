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

}  // namespace qs
