// The component object basics the shell and the data-transfer calls stand
// on: interface ids, reference-counted interfaces, the task allocator that
// every item-id list and returned string comes from, and the apartment
// initialisation counts.
#pragma once

#include <atomic>
#include <cstddef>
#include <tuple>
#include <utility>

#include "platform/core/WinBase.h"

namespace qs {

struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMalloc{
    0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0);
inline constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106);

constexpr HRESULT MAKE_HRESULT(DWORD severity, DWORD facility, DWORD code) {
  return HRESULT((severity << 31) | (facility << 16) | code);
}

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IMalloc : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IMalloc;
  virtual void* Alloc(size_t size) = 0;
  virtual void* Realloc(void* block, size_t size) = 0;
  virtual void Free(void* block) = 0;
  virtual size_t GetSize(void* block) = 0;
  // 1 for a block of this allocator, 0 for any other pointer.
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};

// Reference counting and QueryInterface for an object that implements the
// interfaces `I...` (each naming its id as `kIid`). The object deletes itself
// when the last reference goes; make it with `new` and hand out the first
// reference (the count starts at 1).
template <class... I>
class TComObject : public I... {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = Canonical();
    } else {
      (TryAs<I>(riid, object) || ...);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The identity pointer compared to tell whether two references are one
  // object.
  IUnknown* Canonical() {
    return static_cast<IUnknown*>(
        static_cast<std::tuple_element_t<0, std::tuple<I...>>*>(this));
  }

 protected:
  TComObject() = default;
  virtual ~TComObject() = default;

 private:
  template <class J>
  bool TryAs(REFIID riid, void** object) {
    if (!(riid == J::kIid)) return false;
    *object = static_cast<J*>(this);
    return true;
  }
  std::atomic<ULONG> refs_{1};
};

// Owns one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* adopted) : p_(adopted) {}
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held first.
  T** put() {
    *this = ComPtr();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

// The task allocator: blocks it hands out are known to it, so DidAlloc and
// Free of a foreign pointer are safe.
HRESULT SHGetMalloc(IMalloc** malloc);
HRESULT CoGetMalloc(DWORD context, IMalloc** malloc);
void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* block, size_t size);
void CoTaskMemFree(void* block);

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Counted per thread: S_OK the first time, S_FALSE when already initialised.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// OleInitialize also counts; the last OleUninitialize of the process
// releases the data object held by the clipboard.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// No class is registered: every request answers REGDB_E_CLASSNOTREG, which
// callers that want an optional helper take as "draw it yourself".
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                         REFIID riid, void** object);

// Hooks run at the last OleUninitialize (the clipboard registers one).
void AddOleUninitializeHook(void (*hook)());

}  // namespace qs
