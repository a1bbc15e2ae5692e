/*
 * Keeps an owning list whose membership is managed from both sides: an item joins and leaves
 * through InsertItem and RemoveItem, which keep items_ and the item's collection_ in step.
 * Deleting an item is therefore enough to take it off the list. Changes end in the Update hook,
 * which is held back while update_count_ is above zero and runs once, with null, when the
 * outermost bracket closes.
 */
#include "platform/framework/Collections.h"

#include <algorithm>

#include "platform/framework/Exceptions.h"

namespace qs {

TCollectionItem::TCollectionItem(TCollection* collection) {
  if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

TPersistent* TCollectionItem::GetOwner() { return collection_; }

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_) collection_->RemoveItem(this);
  if (collection) {
    collection->InsertItem(this);
    collection->Added(this);
    collection->Changed();
  }
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : int(it - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  int current = Index();
  if (current < 0 || index < 0 || current == index) return;
  auto& items = collection_->items_;
  // The index is held to the last place of the full list and then used after the erase: moving A
  // to 2 in A B C D first leaves B C D, and the insert gives B C A D.
  index = std::min(index, int(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

void TCollectionItem::Changed(bool all_items) {
  if (!collection_ || collection_->update_count_ > 0) return;
  collection_->Update(all_items ? nullptr : this);
}

TCollection::TCollection(TClass item_class) : item_class_(item_class) {
  CheckInheritsFrom(item_class, TCollectionItem::StaticClass());
}

TCollection::~TCollection() {
  update_count_ = 1;  // no hook calls while going
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) +
                     ")");
  return items_[size_t(index)];
}

TCollectionItem* TCollection::Add() {
  auto* item = CreateInstance<TCollectionItem>(item_class_, this);
  Added(item);
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  // The bracket joins the insertion and the move by SetIndex into one Update call, which comes
  // after Added.
  BeginUpdate();
  TCollectionItem* item;
  try {
    item = CreateInstance<TCollectionItem>(item_class_, this);
    item->SetIndex(index);
  } catch (...) {
    EndUpdate();
    throw;
  }
  Added(item);
  EndUpdate();
  return item;
}

void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++update_count_; }

void TCollection::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) Changed();
}

void TCollection::Changed() {
  if (update_count_ == 0) Update(nullptr);
}

// IDs count up from 0 and are not reused within a collection; an item moved here from another
// collection gets a new one.
void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  item->id_ = next_id_++;
}

void TCollection::RemoveItem(TCollectionItem* item) {
  // The hook runs first, while the item is still listed and can tell its index.
  Deleting(item);
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) items_.erase(it);
  item->collection_ = nullptr;
  Changed();
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a collection to itself would clear the items before they could be copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace qs
