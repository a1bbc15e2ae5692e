// Blocks of many megabytes that are written soon after they are allocated:
// the tree's text renderings, memory streams and clipboard blocks. Fresh memory
// costs a page fault on the first write to each page; with 4 KiB pages those
// faults were most of the time spent building a rendering of a few hundred
// megabytes. AdviseLargePages asks the system for 2 MiB pages instead. The
// advice is a hint: contents and sizes are unchanged whether it is taken or
// not.
//
// Even in large pages, memory the machine has not handed out for a while
// can cost as much to fault in as the rendering costs to write (the system
// clears every page, and a virtual machine's host may have to back it
// first). FaultAhead takes that work off the writer: a thread of its own
// faults the block in a few megabytes ahead of the writes, so that the two
// costs overlap instead of adding up.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace qs {

inline constexpr size_t kLargePageSize = size_t(2) << 20;

// Asks for large pages behind the whole large pages inside [p, p + bytes).
void AdviseLargePages(void* p, size_t bytes) noexcept;

// The bytes the C++ heap adds before and after a block of many megabytes
// (its header), at most.
inline constexpr size_t kBlockOverhead = 64;

// A size of at least `bytes` for a block of many megabytes from the C++
// heap such that the block and its header fill whole large pages. The heap
// maps a block that large by itself, and the system places a mapping of
// whole large pages on a large-page boundary: the block then shares its
// first and last large pages with nothing but its header, and
// AdviseLargePagesOfBlock can put all of it in large pages. Where either
// does otherwise, the block is only a little larger.
size_t WholeLargePagesBytes(size_t bytes) noexcept;

// AdviseLargePages for a heap block: where the block's first (last) bytes
// share a large page only with the heap's header, that page is advised too,
// so that the block's first megabytes are not left to small pages.
void AdviseLargePagesOfBlock(void* p, size_t bytes) noexcept;

// Reserves room for `count` elements in the empty `list`. A list of a
// quarter of a large page or more is given whole large pages: filling it
// then faults in a page or two instead of hundreds of small ones.
template <typename T>
void ReserveInLargePages(std::vector<T>& list, size_t count) {
  if (count * sizeof(T) < kLargePageSize / 4) {
    list.reserve(count);
    return;
  }
  list.reserve(WholeLargePagesBytes(count * sizeof(T)) / sizeof(T));
  AdviseLargePagesOfBlock(list.data(), list.capacity() * sizeof(T));
}

// Blocks that are their own mapping, for buffers that keep growing to many
// megabytes. A heap block grown with realloc is copied into fresh memory
// whenever the heap serves it from its own arena (which it does for blocks
// below a threshold it raises as it goes), and the copy faults every page
// in a second time. A mapping grows by having its pages moved instead:
// what was written is neither copied nor faulted in again. Sizes are whole
// large pages (MappedBlockBytes) and the blocks start on a large-page
// boundary, so that their pages can be large and move as such. The blocks
// are advised to large pages.

// The size of a mapped block of at least `bytes`: whole large pages.
size_t MappedBlockBytes(size_t bytes) noexcept;
// A zero-filled block of `bytes` (from MappedBlockBytes), or nullptr.
void* MapBlock(size_t bytes) noexcept;
// Grows `p`, `old_bytes` long, to `new_bytes` (both from MappedBlockBytes),
// keeping its contents; the added bytes read as zeros. Returns the block,
// which may have moved, or nullptr, leaving `p` as it was.
void* GrowMappedBlock(void* p, size_t old_bytes, size_t new_bytes) noexcept;
void UnmapBlock(void* p, size_t bytes) noexcept;

// Faults the pages of a block in ahead of a writer that fills it from its
// start. It never changes the block's contents: the pages are only made
// present, as a write would, so the writer may write anywhere at any time.
// The block must stay allocated until Stop (or the destructor) returns.
class FaultAhead {
 public:
  // Smaller blocks are left to the writer: a thread costs more than they do.
  static constexpr size_t kMinBytes = size_t(16) << 20;
  // How far ahead of the writer the pages are faulted in.
  static constexpr size_t kLead = size_t(16) << 20;
  // Threads, each taking every other large page: clearing a page the
  // machine has not used for a while can take longer than writing it.
  static constexpr unsigned kLanes = 2;

  FaultAhead() = default;
  FaultAhead(const FaultAhead&) = delete;
  FaultAhead& operator=(const FaultAhead&) = delete;
  ~FaultAhead() { Stop(); }

  // Starts on [p, p + bytes), the writer at its start; a block already
  // being faulted in is stopped first. Does nothing for small blocks; what
  // no thread can be had for is left to the writer.
  void Start(void* p, size_t bytes) noexcept;
  // The writer has written the first `bytes` of the block.
  void Written(size_t bytes) noexcept {
    if (!running_) return;
    written_.store(bytes);
    if (bytes >= resume_at_.load()) {
      resume_at_.store(kNever);
      written_.notify_all();
    }
  }
  // Waits for the thread; the block may be freed afterwards.
  void Stop() noexcept;

 private:
  static constexpr size_t kNever = ~size_t(0);
  void Run(unsigned lane) noexcept;

  std::thread threads_[kLanes];
  bool running_ = false;
  char* block_ = nullptr;
  size_t size_ = 0;
  std::atomic<size_t> written_{0};
  // The writer wakes the waiting thread once it has written this far.
  std::atomic<size_t> resume_at_{kNever};
  std::atomic<bool> stop_{false};
};

}  // namespace qs
