#include "platform/core/GlobalMem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/LargeBlock.h"

namespace qs {
namespace {

struct Block {
  void* data = nullptr;
  size_t size = 0;
  UINT locks = 0;
  bool fixed = false;
  // The bytes of the block's own mapping; 0 for a block of the heap.
  size_t mapped = 0;
  // What holds the bytes of a block made over a buffer.
  std::unique_ptr<GlobalKeeper> keeper;
};

// Every live block by its handle, and each handle by its block's address
// (blocks made over the same buffer share theirs).
struct Blocks {
  std::mutex mu;
  std::map<HGLOBAL, Block> by_handle;
  std::multimap<const void*, HGLOBAL> by_address;
  uintptr_t next_moveable = 0;
};

Blocks& Table() {
  static Blocks blocks;
  return blocks;
}

// A moveable block's handle: an odd value that no allocation returns.
HGLOBAL NextMoveableHandle(Blocks& t) {
  t.next_moveable += 2;
  return reinterpret_cast<HGLOBAL>(uintptr_t(0x1000001) + t.next_moveable);
}

Block* Find(Blocks& t, HGLOBAL h) {
  auto it = t.by_handle.find(h);
  if (it != t.by_handle.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The bytes of a new block: a mapping of its own for a large one (zero
// already), the heap for the rest. Sets `mapped`; nullptr when there is no
// memory.
void* NewBytes(size_t size, bool zero, size_t& mapped) {
  if (size >= kGlobalMappedFrom) {
    mapped = MappedBlockBytes(size);
    if (void* p = MapBlock(mapped)) return p;
    mapped = 0;
    return nullptr;
  }
  mapped = 0;
  // One byte at least, so that every block has its own address.
  return zero ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
}

// Gives back what a block held (outside the table's lock).
void Release(Block& b) {
  if (b.keeper)
    b.keeper.reset();
  else if (b.mapped)
    UnmapBlock(b.data, b.mapped);
  else
    std::free(b.data);
}

void DropAddress(Blocks& t, const void* data, HGLOBAL h) {
  auto [from, to] = t.by_address.equal_range(data);
  for (auto it = from; it != to; ++it) {
    if (it->second == h) {
      t.by_address.erase(it);
      return;
    }
  }
}

HGLOBAL Insert(Blocks& t, Block b) {
  HGLOBAL h = b.fixed ? b.data : NextMoveableHandle(t);
  t.by_address.emplace(b.data, h);
  t.by_handle[h] = std::move(b);
  return h;
}

// `b` resized to `size`, its bytes kept and those added zero-filled when
// `zero`; false (the block as it was) when there is no memory. The bytes
// may move.
bool Resize(Block& b, size_t size, bool zero) {
  if (b.keeper) {
    // A buffer's block shrinks in place; larger, it becomes a block of its
    // own.
    if (size <= b.size) {
      b.size = size;
      return true;
    }
    size_t mapped = 0;
    void* p = NewBytes(size, false, mapped);
    if (!p) return false;
    std::memcpy(p, b.data, b.size);
    if (zero) std::memset(static_cast<char*>(p) + b.size, 0, size - b.size);
    b.keeper.reset();
    b.data = p;
    b.mapped = mapped;
    b.size = size;
    return true;
  }
  if (b.mapped) {
    // Whole large pages: those past the new end are given back, more are
    // added by moving the block's pages where it cannot grow in place.
    const size_t mapped = MappedBlockBytes(size);
    void* p = b.data;
    if (mapped > b.mapped) {
      p = GrowMappedBlock(b.data, b.mapped, mapped);
      if (!p) return false;
    } else if (mapped < b.mapped) {
      UnmapBlock(static_cast<char*>(b.data) + mapped, b.mapped - mapped);
    }
    // What lay past the old size inside the old pages may hold bytes of an
    // earlier, larger size; pages added are zero.
    if (zero && size > b.size)
      std::memset(static_cast<char*>(p) + b.size, 0,
                  std::min(size, b.mapped) - b.size);
    b.data = p;
    b.mapped = mapped;
    b.size = size;
    return true;
  }
  if (size >= kGlobalMappedFrom) {
    size_t mapped = 0;
    void* p = NewBytes(size, true, mapped);
    if (!p) return false;
    std::memcpy(p, b.data, std::min(size, b.size));
    std::free(b.data);
    b.data = p;
    b.mapped = mapped;
    b.size = size;
    return true;
  }
  void* p = std::realloc(b.data, size ? size : 1);
  if (!p) return false;
  if (zero && size > b.size)
    std::memset(static_cast<char*>(p) + b.size, 0, size - b.size);
  b.data = p;
  b.size = size;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t size) {
  Block b;
  b.data = NewBytes(size, (flags & GMEM_ZEROINIT) != 0, b.mapped);
  if (!b.data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b.size = size;
  b.fixed = !(flags & GMEM_MOVEABLE);
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return Insert(t, std::move(b));
}

HGLOBAL GlobalAllocOver(void* data, size_t size,
                        std::unique_ptr<GlobalKeeper> keeper) {
  if (!data || !keeper) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block b;
  b.data = data;
  b.size = size;
  b.keeper = std::move(keeper);
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return Insert(t, std::move(b));
}

void* GlobalLock(HGLOBAL h) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = Find(t, h);
  if (!b) return nullptr;
  if (!b->fixed && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = Find(t, h);
  if (!b) return FALSE;
  if (b->locks == 0) {
    SetLastError(b->fixed ? ERROR_SUCCESS : ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

size_t GlobalSize(HGLOBAL h) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = Find(t, h);
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL h) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = Find(t, h);
  return b ? b->locks : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t size, UINT flags) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  Block* b = Find(t, h);
  if (!b) return nullptr;
  // A fixed block's address is its handle: without GMEM_MOVEABLE it may
  // only shrink, in place.
  if (b->fixed && !(flags & GMEM_MOVEABLE)) {
    if (size > b->size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->size = size;
    return h;
  }
  void* const old_data = b->data;
  if (!Resize(*b, size, (flags & GMEM_ZEROINIT) != 0)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (b->data == old_data) return h;
  DropAddress(t, old_data, h);
  if (!b->fixed) {
    t.by_address.emplace(b->data, h);
    return h;
  }
  // A fixed block's handle is its address.
  Block moved = std::move(*b);
  t.by_handle.erase(h);
  return Insert(t, std::move(moved));
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block gone;
  {
    Blocks& t = Table();
    std::lock_guard<std::mutex> lock(t.mu);
    Block* b = Find(t, h);
    if (!b) return h;
    gone = std::move(*b);
    DropAddress(t, gone.data, h);
    t.by_handle.erase(h);
  }
  Release(gone);
  return nullptr;
}

HGLOBAL GlobalHandle(const void* address) {
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.by_address.find(address);
  if (it != t.by_address.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace qs
