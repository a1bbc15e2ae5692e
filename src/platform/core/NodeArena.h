// NodeArena: blocks of one size carved from a few large chunks, for the
// nodes and items of a tree. A folder of tens of thousands of entries then
// costs a few chunks rather than a heap block per node, and the chunks of
// the largest size ask the system for large pages: the first filling of a
// large folder in a process faults its memory in a few times instead of
// once for every 4 KB, which is most of what that filling costs.
//
// Used by one thread (the one whose window owns the nodes).
#pragma once

#include <cstddef>

namespace qs {

class NodeArena {
 public:
  // Blocks of `block_size` bytes, aligned for any object of at most 8.
  explicit NodeArena(size_t block_size);
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  size_t BlockSize() const { return block_size_; }
  // A block of BlockSize() bytes; throws std::bad_alloc.
  void* Allocate();
  // A block of `size` bytes from the heap, that Free() also takes back.
  static void* AllocateLoose(size_t size);
  // Gives back a block of Allocate() (of any arena) or AllocateLoose().
  static void Free(void* block);
  // The owner lets go: the arena goes with its last block, at once when
  // none is out.
  void Release();

 private:
  struct Chunk;
  ~NodeArena();
  Chunk* NewChunk();
  void DropChunk(Chunk* chunk);
  void List(Chunk* chunk);
  void Unlist(Chunk* chunk);

  size_t block_size_;
  size_t slot_size_;       // the block with the header that finds its chunk
  Chunk* room_ = nullptr;  // chunks with a free slot, most recent first
  size_t chunks_ = 0;
  size_t capacity_ = 0;  // slots in all chunks
  size_t live_ = 0;
  bool released_ = false;
};

}  // namespace qs
