#include "platform/core/NodeArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/core/LargeBlock.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Free slots are poisoned, so that a node used after it went is still
// caught in the sanitized builds.
#define QS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QS_POISON(p, n) ((void)(p), (void)(n))
#define QS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qs {
namespace {

// Each block is led by the chunk it came from (null for a loose block).
constexpr size_t kHeader = 8;
constexpr size_t kFirstChunk = 16 * 1024;
// The largest chunk, one large page.
constexpr size_t kLargeChunk = kLargePageSize;

}  // namespace

struct NodeArena::Chunk {
  NodeArena* arena;
  Chunk* prev = nullptr;  // in the arena's list of chunks with room
  Chunk* next = nullptr;
  bool listed = false;
  bool mapped = false;
  void* free = nullptr;  // slots given back, linked through their headers
  size_t bumped = 0;     // slots handed out from the untouched end
  size_t capacity = 0;
  size_t live = 0;
  size_t bytes = 0;
  unsigned char* slots = nullptr;

  bool HasRoom() const { return free || bumped < capacity; }
};

NodeArena::NodeArena(size_t block_size)
    : block_size_(block_size),
      slot_size_((kHeader + block_size + 7) & ~size_t(7)) {}

NodeArena::~NodeArena() {
  // Only an arena with no block out goes: every chunk is empty, and so
  // has room.
  while (room_) DropChunk(room_);
}

void* NodeArena::AllocateLoose(size_t size) {
  auto* slot = static_cast<unsigned char*>(::operator new(kHeader + size));
  *reinterpret_cast<Chunk**>(slot) = nullptr;
  return slot + kHeader;
}

void* NodeArena::Allocate() {
  Chunk* c = room_ ? room_ : NewChunk();
  unsigned char* slot;
  if (c->free) {
    slot = static_cast<unsigned char*>(c->free);
    c->free = *reinterpret_cast<void**>(slot);
  } else {
    slot = c->slots + c->bumped++ * slot_size_;
    QS_UNPOISON(slot, kHeader);
  }
  QS_UNPOISON(slot + kHeader, block_size_);
  *reinterpret_cast<Chunk**>(slot) = c;
  ++c->live;
  ++live_;
  if (!c->HasRoom()) Unlist(c);
  return slot + kHeader;
}

void NodeArena::Free(void* block) {
  if (!block) return;
  unsigned char* slot = static_cast<unsigned char*>(block) - kHeader;
  Chunk* c = *reinterpret_cast<Chunk**>(slot);
  if (!c) {
    ::operator delete(slot);
    return;
  }
  NodeArena* arena = c->arena;
  QS_POISON(block, arena->block_size_);
  *reinterpret_cast<void**>(slot) = c->free;
  c->free = slot;
  --c->live;
  --arena->live_;
  if (!c->listed) arena->List(c);
  if (arena->released_ && arena->live_ == 0) {
    delete arena;
    return;
  }
  // An empty chunk goes unless it is the last one, which stays for the
  // next nodes.
  if (c->live == 0 && arena->chunks_ > 1) arena->DropChunk(c);
}

void NodeArena::Release() {
  released_ = true;
  if (live_ == 0) delete this;
}

NodeArena::Chunk* NodeArena::NewChunk() {
  // Each chunk as large as all before it together, from a few dozen
  // blocks up to one large page.
  size_t bytes = std::clamp(capacity_ * slot_size_, kFirstChunk, kLargeChunk);
  bool mapped = bytes == kLargeChunk;
  unsigned char* memory = nullptr;
  if (mapped) {
    // Twice the size, then trimmed to a large page's alignment.
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + bytes - 1) & ~uintptr_t(bytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (uintptr_t end = start + 2 * bytes; end > aligned + bytes)
      munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    memory = reinterpret_cast<unsigned char*>(aligned);
    // Only a hint: where large pages are off, pages come one by one.
    AdviseLargePages(memory, bytes);
  } else {
    memory = static_cast<unsigned char*>(::operator new(bytes));
  }
  auto* c = new (memory) Chunk{this};
  size_t head = (sizeof(Chunk) + 15) & ~size_t(15);
  c->mapped = mapped;
  c->bytes = bytes;
  c->slots = memory + head;
  c->capacity = (bytes - head) / slot_size_;
  QS_POISON(c->slots, c->capacity * slot_size_);
  ++chunks_;
  capacity_ += c->capacity;
  List(c);
  return c;
}

void NodeArena::DropChunk(Chunk* c) {
  Unlist(c);
  --chunks_;
  capacity_ -= c->capacity;
  bool mapped = c->mapped;
  size_t bytes = c->bytes;
  QS_UNPOISON(c->slots, c->capacity * slot_size_);
  c->~Chunk();
  if (mapped)
    munmap(c, bytes);
  else
    ::operator delete(static_cast<void*>(c));
}

void NodeArena::List(Chunk* c) {
  c->listed = true;
  c->prev = nullptr;
  c->next = room_;
  if (room_) room_->prev = c;
  room_ = c;
}

void NodeArena::Unlist(Chunk* c) {
  if (!c->listed) return;
  c->listed = false;
  if (c->prev)
    c->prev->next = c->next;
  else
    room_ = c->next;
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
}

}  // namespace qs
