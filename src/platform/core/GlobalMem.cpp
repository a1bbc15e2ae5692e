#include "platform/core/GlobalMem.h"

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
};

// Every live block by its handle, and each handle by its block's address.
struct Blocks {
  std::mutex mu;
  std::map<HGLOBAL, Block> by_handle;
  std::map<const void*, HGLOBAL> by_address;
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

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t size) {
  // One byte at least, so that every block has its own address.
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(size ? size : 1, 1)
                                       : std::malloc(size ? size : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Blocks are filled right away: a rendering of many megabytes for the
  // clipboard is written into its block page by page.
  AdviseLargePages(data, size);
  Blocks& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  const bool fixed = !(flags & GMEM_MOVEABLE);
  HGLOBAL h = fixed ? data : NextMoveableHandle(t);
  t.by_handle[h] = Block{data, size, 0, fixed};
  t.by_address[data] = h;
  return h;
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
  void* data = std::realloc(b->data, size ? size : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) && size > b->size) {
    std::memset(static_cast<char*>(data) + b->size, 0, size - b->size);
  }
  t.by_address.erase(b->data);
  Block moved = *b;
  moved.data = data;
  moved.size = size;
  HGLOBAL handle = h;
  if (moved.fixed && data != b->data) {
    t.by_handle.erase(h);
    handle = data;
  }
  t.by_handle[handle] = moved;
  t.by_address[data] = handle;
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  void* data;
  {
    Blocks& t = Table();
    std::lock_guard<std::mutex> lock(t.mu);
    Block* b = Find(t, h);
    if (!b) return h;
    data = b->data;
    t.by_address.erase(data);
    t.by_handle.erase(h);
  }
  std::free(data);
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
