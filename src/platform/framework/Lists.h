// Lists of pointers (TList), of owned objects (TObjectList), shared between
// threads (TThreadList), of reference-counted interfaces (TInterfaceList),
// and TInterfacedObject, the base of objects that live by reference count.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/framework/Object.h"

namespace qs {

class TList {
 public:
  TList() = default;
  virtual ~TList() { Clear(); }
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  int Count() const { return int(items_.size()); }
  // EListError ("List index out of bounds (5)") outside 0 .. Count - 1.
  void* Items(int index) const;
  void SetItems(int index, void* item);
  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Removes the first occurrence; its former index, or -1.
  int Remove(void* item);
  // Removes the first occurrence without the deletion notice; the item or
  // null.
  void* Extract(void* item);
  int IndexOf(const void* item) const;
  void Exchange(int a, int b);
  void Move(int from, int to);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  // Drops the null entries.
  void Pack();
  void Sort(const std::function<int(void*, void*)>& compare);
  virtual void Clear();
  const std::vector<void*>& List() const { return items_; }

 protected:
  enum TListNotification { lnAdded, lnExtracted, lnDeleted };
  // Told of every item that joins or leaves.
  virtual void Notify(void*, TListNotification) {}

 private:
  void Check(int index) const;
  std::vector<void*> items_;
};

// Frees the objects it drops while OwnsObjects is set (the default).
class TObjectList : public TList {
 public:
  explicit TObjectList(bool owns_objects = true) : owns_(owns_objects) {}
  ~TObjectList() override { Clear(); }

  TObject* Items(int index) const {
    return static_cast<TObject*>(TList::Items(index));
  }
  int Add(TObject* object) { return TList::Add(object); }
  int IndexOf(const TObject* object) const { return TList::IndexOf(object); }
  int Remove(TObject* object) { return TList::Remove(object); }
  bool OwnsObjects() const { return owns_; }
  void SetOwnsObjects(bool owns) { owns_ = owns; }

 protected:
  void Notify(void* item, TListNotification action) override;

 private:
  bool owns_;
};

// A TList behind a lock: LockList gives the list and holds the lock until
// UnlockList.
class TThreadList {
 public:
  TThreadList() = default;
  TList* LockList();
  void UnlockList();
  // Each under the lock. Add ignores an item already there.
  void Add(void* item);
  void Remove(void* item);
  void Clear();
  int IndexOf(const void* item);

 private:
  std::recursive_mutex lock_;
  TList list_;
};

// The base of objects kept alive by COM-style reference counts: the object
// frees itself when Release brings the count to 0. Made with new and handed
// out through a reference (AddRef) from the start.
class TInterfacedObject : public TObject {
 public:
  virtual ULONG AddRef() { return ULONG(++ref_count_); }
  virtual ULONG Release() {
    int n = --ref_count_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  int RefCount() const { return ref_count_.load(); }

 protected:
  ~TInterfacedObject() override = default;

 private:
  std::atomic<int> ref_count_{0};
};

// A thread-safe list of interface pointers that holds a reference to each
// (I has AddRef and Release).
template <class I>
class TInterfaceList {
 public:
  TInterfaceList() = default;
  ~TInterfaceList() { Clear(); }
  TInterfaceList(const TInterfaceList&) = delete;
  TInterfaceList& operator=(const TInterfaceList&) = delete;

  int Count() {
    std::lock_guard hold(lock_);
    return int(items_.size());
  }
  // A new reference for the caller, or null outside the list.
  I* Items(int index) {
    std::lock_guard hold(lock_);
    if (index < 0 || index >= int(items_.size())) return nullptr;
    I* item = items_[size_t(index)];
    if (item) item->AddRef();
    return item;
  }
  int Add(I* item) {
    std::lock_guard hold(lock_);
    if (item) item->AddRef();
    items_.push_back(item);
    return int(items_.size()) - 1;
  }
  int IndexOf(I* item) {
    std::lock_guard hold(lock_);
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return int(i);
    return -1;
  }
  int Remove(I* item) {
    I* gone = nullptr;
    int index = -1;
    {
      std::lock_guard hold(lock_);
      for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) {
          gone = items_[i];
          items_.erase(items_.begin() + ptrdiff_t(i));
          index = int(i);
          break;
        }
    }
    if (gone) gone->Release();  // outside the lock: it may free the object
    return index;
  }
  void Clear() {
    std::vector<I*> gone;
    {
      std::lock_guard hold(lock_);
      gone.swap(items_);
    }
    for (I* item : gone)
      if (item) item->Release();
  }

 private:
  std::mutex lock_;
  std::vector<I*> items_;
};

}  // namespace qs
