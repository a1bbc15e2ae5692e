#include "platform/shell/Com.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qs {
namespace {

// The blocks the task allocator gave out, with their sizes: one open-
// addressed table probed linearly. Every item-id list and returned string
// passes through here, tens of thousands for one large folder, so an entry
// is a slot of the table rather than a heap block of its own.
class BlockTable {
 public:
  BlockTable() : slots_(kFirstSize) {}
  // Records a block not in the table.
  void Add(void* block, size_t size) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = Home(block);
    while (slots_[i].block) i = Next(i);
    slots_[i] = {block, size};
    ++count_;
  }
  // The size of a block in the table, or nothing.
  const size_t* Find(void* block) const {
    if (!block) return nullptr;
    for (size_t i = Home(block); slots_[i].block; i = Next(i))
      if (slots_[i].block == block) return &slots_[i].size;
    return nullptr;
  }
  // Takes a block out; false when it was not in the table.
  bool Remove(void* block) {
    if (!block) return false;
    size_t i = Home(block);
    while (slots_[i].block != block) {
      if (!slots_[i].block) return false;
      i = Next(i);
    }
    // The entries after it that probed past its slot move back, so that
    // every entry stays reachable from its home without markers.
    for (size_t j = Next(i); slots_[j].block; j = Next(j)) {
      size_t home = Home(slots_[j].block);
      if (((j - home) & Mask()) >= ((j - i) & Mask())) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = {};
    --count_;
    return true;
  }

 private:
  struct Slot {
    void* block = nullptr;
    size_t size = 0;
  };
  static constexpr size_t kFirstSize = 256;
  size_t Mask() const { return slots_.size() - 1; }
  size_t Home(void* block) const {
    // Blocks are at least 16 bytes apart: the low bits say nothing.
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(block) >> 4) *
                 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & Mask();
  }
  size_t Next(size_t i) const { return (i + 1) & Mask(); }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& s : old)
      if (s.block) Add(s.block, s.size);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One allocator for the life of the process: counting is not needed.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  void* Alloc(size_t size) override {
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    std::lock_guard lock(mutex_);
    blocks_.Add(p, size);
    return p;
  }
  void* Realloc(void* block, size_t size) override {
    if (!block) return Alloc(size);
    std::lock_guard lock(mutex_);
    if (!blocks_.Find(block)) return nullptr;
    // The old address is kept as a number: the block may be gone after.
    auto old_key = reinterpret_cast<uintptr_t>(block);
    void* p = std::realloc(block, size ? size : 1);
    if (!p) return nullptr;
    blocks_.Remove(reinterpret_cast<void*>(old_key));
    blocks_.Add(p, size);
    return p;
  }
  void Free(void* block) override {
    if (!block) return;
    std::lock_guard lock(mutex_);
    // A pointer this allocator never gave out is left alone.
    if (blocks_.Remove(block)) std::free(block);
  }
  size_t GetSize(void* block) override {
    std::lock_guard lock(mutex_);
    const size_t* size = blocks_.Find(block);
    return size ? *size : size_t(-1);
  }
  int DidAlloc(void* block) override {
    std::lock_guard lock(mutex_);
    return blocks_.Find(block) ? 1 : 0;
  }
  void HeapMinimize() override {}

 private:
  std::mutex mutex_;
  BlockTable blocks_;
};

TaskAllocator& Allocator() {
  static auto* allocator = new TaskAllocator;  // lives as long as the process
  return *allocator;
}

thread_local int com_count = 0;
std::mutex ole_mutex;
int ole_count = 0;
std::vector<void (*)()>& OleHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

}  // namespace

HRESULT SHGetMalloc(IMalloc** malloc) {
  if (!malloc) return E_POINTER;
  *malloc = &Allocator();
  return S_OK;
}

HRESULT CoGetMalloc(DWORD, IMalloc** malloc) { return SHGetMalloc(malloc); }

void* CoTaskMemAlloc(size_t size) { return Allocator().Alloc(size); }
void* CoTaskMemRealloc(void* block, size_t size) {
  return Allocator().Realloc(block, size);
}
void CoTaskMemFree(void* block) { Allocator().Free(block); }

HRESULT CoInitialize(void*) { return ++com_count == 1 ? S_OK : S_FALSE; }
HRESULT CoInitializeEx(void* reserved, DWORD) { return CoInitialize(reserved); }
void CoUninitialize() {
  if (com_count > 0) --com_count;
}

HRESULT OleInitialize(void* reserved) {
  HRESULT hr = CoInitialize(reserved);
  std::lock_guard lock(ole_mutex);
  ++ole_count;
  return hr;
}

void OleUninitialize() {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(ole_mutex);
    if (ole_count == 0) return;
    if (--ole_count == 0) hooks = OleHooks();
  }
  for (auto hook : hooks) hook();
  CoUninitialize();
}

void AddOleUninitializeHook(void (*hook)()) {
  std::lock_guard lock(ole_mutex);
  for (auto h : OleHooks())
    if (h == hook) return;
  OleHooks().push_back(hook);
}

HRESULT CoCreateInstance(REFCLSID, IUnknown*, DWORD, REFIID, void** object) {
  if (object) *object = nullptr;
  return REGDB_E_CLASSNOTREG;
}

}  // namespace qs
