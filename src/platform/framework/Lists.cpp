/*
 * Implements a list of untyped pointers, its object-owning variant and a locked wrapper.
 * Additions, replacements and removals of non-null entries end in the virtual Notify, called after
 * the array has changed; TObjectList frees objects there on lnDeleted. TThreadList runs the same
 * list under a recursive mutex.
 */
#include "platform/framework/Lists.h"

#include <algorithm>
#include <string>

#include "platform/framework/Exceptions.h"

namespace qs {

void TList::Check(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) +
                     ")");
}

void* TList::Items(int index) const {
  Check(index);
  return items_[size_t(index)];
}

void TList::SetItems(int index, void* item) {
  Check(index);
  void* old = items_[size_t(index)];
  // Storing the same pointer again must stop here: an owning list would otherwise free the object
  // it still holds.
  if (old == item) return;
  items_[size_t(index)] = item;
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

int TList::Add(void* item) {
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + std::to_string(index) +
                     ")");
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  Check(index);
  void* item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  // With lnExtracted instead of lnDeleted an owning list leaves the object alive, and the caller
  // takes it over.
  Notify(item, lnExtracted);
  return item;
}

int TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  std::swap(items_[size_t(a)], items_[size_t(b)]);
}

void TList::Move(int from, int to) {
  if (from == to) return;
  Check(from);
  Check(to);
  void* item = items_[size_t(from)];
  items_.erase(items_.begin() + from);
  // `to` counts in the list without the item: Move(0, 2) on A B C leaves B C, then gives B C A.
  items_.insert(items_.begin() + to, item);
}

void TList::Pack() {
  items_.erase(std::remove(items_.begin(), items_.end(), nullptr),
               items_.end());
}

void TList::Sort(const std::function<int(void*, void*)>& compare) {
  std::stable_sort(items_.begin(), items_.end(),
                   [&](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::Clear() {
  // Last first, each notice after the item has left.
  while (!items_.empty()) Delete(Count() - 1);
}

void TObjectList::Notify(void* item, TListNotification action) {
  // ~TObjectList calls Clear itself, because in ~TList this override is no longer reached.
  if (owns_ && action == lnDeleted) delete static_cast<TObject*>(item);
}

TList* TThreadList::LockList() {
  // The mutex is recursive, so the holding thread can still call Add or Remove; each LockList
  // needs its own UnlockList.
  lock_.lock();
  return &list_;
}

void TThreadList::UnlockList() { lock_.unlock(); }

void TThreadList::Add(void* item) {
  std::lock_guard hold(lock_);
  if (list_.IndexOf(item) < 0) list_.Add(item);
}

void TThreadList::Remove(void* item) {
  std::lock_guard hold(lock_);
  list_.Remove(item);
}

void TThreadList::Clear() {
  std::lock_guard hold(lock_);
  list_.Clear();
}

int TThreadList::IndexOf(const void* item) {
  std::lock_guard hold(lock_);
  return list_.IndexOf(item);
}

}  // namespace qs
