// Global memory blocks, as the clipboard and data objects pass them around.
// A block is a handle: with GMEM_FIXED the handle is the block's address, a
// moveable block's handle is not (GlobalLock gives its address). Blocks never
// move here; the lock count is kept for GlobalUnlock's answer and
// GlobalFlags. Handles are checked: a freed or foreign one fails the calls
// (ERROR_INVALID_HANDLE) and is never dereferenced.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/WinBase.h"

namespace qs {

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

// A block of `size` bytes (zero-filled with GMEM_ZEROINIT; a block of 0
// bytes is still a block). Null with ERROR_NOT_ENOUGH_MEMORY on failure.
HGLOBAL GlobalAlloc(UINT flags, size_t size);
// The block's address (null for a bad handle); counts a lock.
void* GlobalLock(HGLOBAL block);
// Takes back one lock: TRUE while locks remain; FALSE with the last error
// ERROR_SUCCESS when this was the last one, ERROR_NOT_LOCKED when there was
// none.
BOOL GlobalUnlock(HGLOBAL block);
// The size asked for at allocation; 0 for a bad handle.
size_t GlobalSize(HGLOBAL block);
// The lock count in the low byte; GMEM_INVALID_HANDLE for a bad handle.
UINT GlobalFlags(HGLOBAL block);
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
// Changes the block's size (new bytes zero-filled with GMEM_ZEROINIT). A
// moveable block keeps its handle; a fixed block that has to move gets a new
// handle (its address) only when GMEM_MOVEABLE allows it. Null on failure,
// the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, UINT flags);
// Frees the block: null on success, the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL block);
// The handle of the block at `address` (as GlobalLock gave it).
HGLOBAL GlobalHandle(const void* address);

// Blocks of a megabyte or more are mappings of their own in large pages:
// they grow by having their pages moved, not copied, and their pages are
// faulted in once, by whoever writes them first.
inline constexpr size_t kGlobalMappedFrom = size_t(1) << 20;

// What keeps the bytes of a block made over a buffer alive (GlobalAllocOver).
class GlobalKeeper {
 public:
  virtual ~GlobalKeeper() = default;
};

// A moveable block whose bytes are [data, data + size) of a buffer that
// `keeper` owns; freeing the block destroys the keeper. A rendering built in
// a buffer of its own becomes a block this way without being copied into
// fresh memory. Reallocating it to a larger size copies the bytes into a
// block of the usual kind. Keepers may share a buffer (two clipboard
// formats of the same bytes): such blocks are only read, and GlobalHandle
// gives one of them. Null with ERROR_NOT_ENOUGH_MEMORY on failure (the
// keeper destroyed).
HGLOBAL GlobalAllocOver(void* data, size_t size,
                        std::unique_ptr<GlobalKeeper> keeper);

// What keeps a block's bytes alive when they belong to `Owner` (a string,
// or a shared reference to one).
template <typename Owner>
struct GlobalOwnerKeeper final : GlobalKeeper {
  explicit GlobalOwnerKeeper(Owner o) : owner(std::move(o)) {}
  Owner owner;
};

// A moveable block of the characters of `text` and its terminator, made of
// the string's own buffer.
template <typename Char>
HGLOBAL GlobalAllocOverString(std::basic_string<Char>&& text) {
  auto keeper = std::make_unique<GlobalOwnerKeeper<std::basic_string<Char>>>(
      std::move(text));
  void* data = keeper->owner.data();
  const size_t size = (keeper->owner.size() + 1) * sizeof(Char);
  return GlobalAllocOver(data, size, std::move(keeper));
}

// The same over a string that other blocks may share: each block holds a
// reference to it, and the last one freed frees it.
template <typename Char>
HGLOBAL GlobalAllocOverString(std::shared_ptr<std::basic_string<Char>> text) {
  void* data = text->data();
  const size_t size = (text->size() + 1) * sizeof(Char);
  return GlobalAllocOver(
      data, size,
      std::make_unique<
          GlobalOwnerKeeper<std::shared_ptr<std::basic_string<Char>>>>(
          std::move(text)));
}

}  // namespace qs
