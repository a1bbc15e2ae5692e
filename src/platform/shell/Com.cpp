#include "platform/shell/Com.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qs {
namespace {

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
    sizes_[p] = size;
    return p;
  }
  void* Realloc(void* block, size_t size) override {
    if (!block) return Alloc(size);
    std::lock_guard lock(mutex_);
    auto it = sizes_.find(block);
    if (it == sizes_.end()) return nullptr;
    void* p = std::realloc(block, size ? size : 1);
    if (!p) return nullptr;
    sizes_.erase(it);
    sizes_[p] = size;
    return p;
  }
  void Free(void* block) override {
    if (!block) return;
    std::lock_guard lock(mutex_);
    // A pointer this allocator never gave out is left alone.
    if (sizes_.erase(block)) std::free(block);
  }
  size_t GetSize(void* block) override {
    std::lock_guard lock(mutex_);
    auto it = sizes_.find(block);
    return it == sizes_.end() ? size_t(-1) : it->second;
  }
  int DidAlloc(void* block) override {
    std::lock_guard lock(mutex_);
    return block && sizes_.count(block) ? 1 : 0;
  }
  void HeapMinimize() override {}

 private:
  std::mutex mutex_;
  std::unordered_map<void*, size_t> sizes_;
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
