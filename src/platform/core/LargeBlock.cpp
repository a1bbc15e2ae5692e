#include "platform/core/LargeBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace qs {

namespace {
// madvise: make a range's pages one large page now (Linux 6.1 and later;
// refused elsewhere, which leaves the pages as they are).
constexpr int kCollapse = 25;
}  // namespace

void AdviseLargePages(void* p, size_t bytes) noexcept {
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t first = (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
  uintptr_t last = (start + bytes) & ~(kLargePageSize - 1);
  if (last > first)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

size_t WholeLargePagesBytes(size_t bytes) noexcept {
  size_t pages = (bytes + kBlockOverhead + kLargePageSize - 1) / kLargePageSize;
  return pages * kLargePageSize - kBlockOverhead;
}

void AdviseLargePagesOfBlock(void* p, size_t bytes) noexcept {
  // A block smaller than a large page is never given one.
  if (bytes + 2 * kBlockOverhead < kLargePageSize) return;
  const uintptr_t mask = kLargePageSize - 1;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t end = start + bytes;
  uintptr_t first =
      (start & mask) <= kBlockOverhead ? start & ~mask : (start + mask) & ~mask;
  uintptr_t last =
      (-end & mask) <= kBlockOverhead ? (end + mask) & ~mask : end & ~mask;
  if (last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  // The heap wrote its header before the advice: that first large page is
  // already made of small pages, and would stay so, so it is made one
  // large page now. Its contents are kept.
  if (first < start)
    madvise(reinterpret_cast<void*>(first), kLargePageSize, kCollapse);
}

size_t MappedBlockBytes(size_t bytes) noexcept {
  return std::max<size_t>(1, (bytes + kLargePageSize - 1) / kLargePageSize) *
         kLargePageSize;
}

namespace {
// An inaccessible range of `bytes` starting on a large-page boundary, for a
// block to be placed on; nullptr where there is no room.
char* ReserveAligned(size_t bytes) noexcept {
  void* raw = mmap(nullptr, bytes + kLargePageSize, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned =
      (start + kLargePageSize - 1) & ~(kLargePageSize - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + bytes + kLargePageSize;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  return reinterpret_cast<char*>(aligned);
}
}  // namespace

void* MapBlock(size_t bytes) noexcept {
  char* p = ReserveAligned(bytes);
  if (!p) return nullptr;
  if (mmap(p, bytes, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
    munmap(p, bytes);
    return nullptr;
  }
  AdviseLargePages(p, bytes);
  return p;
}

void* GrowMappedBlock(void* p, size_t old_bytes, size_t new_bytes) noexcept {
  // In place where the addresses after the block are free.
  if (mremap(p, old_bytes, new_bytes, 0) != MAP_FAILED) {
    AdviseLargePages(p, new_bytes);
    return p;
  }
  // Otherwise its pages move to a range of their own, aligned so that
  // large pages move whole.
  char* to = ReserveAligned(new_bytes);
  if (!to) return nullptr;
  void* moved =
      mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to);
  if (moved == MAP_FAILED) {
    munmap(to, new_bytes);
    return nullptr;
  }
  AdviseLargePages(moved, new_bytes);
  return moved;
}

void UnmapBlock(void* p, size_t bytes) noexcept { munmap(p, bytes); }

void FaultAhead::Start(void* p, size_t bytes) noexcept {
  Stop();
  if (bytes < kMinBytes) return;
  block_ = static_cast<char*>(p);
  size_ = bytes;
  written_.store(0);
  resume_at_.store(kNever);
  stop_.store(false);
  running_ = true;
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    try {
      threads_[lane] = std::thread(&FaultAhead::Run, this, lane);
    } catch (const std::system_error&) {
      // The writer faults that lane's pages in itself, as it would anyway.
    }
  }
}

void FaultAhead::Stop() noexcept {
  if (!running_) return;
  stop_.store(true);
  written_.store(kNever);
  written_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  running_ = false;
}

void FaultAhead::Run(unsigned lane) noexcept {
  const uintptr_t start = reinterpret_cast<uintptr_t>(block_);
  const uintptr_t end = start + size_;
  // The system's page size is the least a range may be aligned to.
  const uintptr_t first = start & ~uintptr_t(4095);
  // Large page n covers [n, n + 1) * kLargePageSize, aligned as the system
  // places large pages; this lane takes those where n % kLanes == lane.
  auto lane_page_from = [lane](uintptr_t n) {
    return n + (lane + kLanes - n % kLanes) % kLanes;
  };
  uintptr_t page = lane_page_from(start / kLargePageSize);
  while (!stop_.load()) {
    size_t written = written_.load();
    if (written == kNever) break;
    // Where the writer has come past this lane, it faulted those pages in
    // itself: go on ahead of it.
    page = std::max(page, lane_page_from((start + written) / kLargePageSize));
    uintptr_t from = std::max(first, page * kLargePageSize);
    if (from >= end) break;
    if (from >= start + written + kLead) {
      resume_at_.store(from - start - kLead / 2);
      // The writer may have moved on since `written` was read: the wait
      // returns at once then.
      written_.wait(written);
      continue;
    }
    uintptr_t to = std::min((page + 1) * kLargePageSize, end);
    // Present pages are left as they are; a system without this advice
    // leaves all of the faulting to the writer.
    if (madvise(reinterpret_cast<void*>(from), to - from,
                MADV_POPULATE_WRITE) != 0)
      break;
    page += kLanes;
  }
}

}  // namespace qs
