// TCollection and TCollectionItem: a list of items of one class that the
// collection owns, with update brackets and a change hook (Update).
#pragma once

#include <string>
#include <vector>

#include "platform/framework/Persistent.h"

namespace qs {

class TCollection;

class TCollectionItem : public TPersistent {
  QS_CLASS(TCollectionItem, TPersistent)

 public:
  using TCreateArg = TCollection*;

  // Joins `collection` (when not null) at its end, quietly: the collection's
  // Add announces the new item once it is fully made.
  explicit TCollectionItem(TCollection* collection);
  // The item is still in its collection while derived destructors run.
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* collection);
  int Index() const;
  void SetIndex(int index);
  int ID() const { return id_; }
  std::string DisplayName() { return GetDisplayName(); }
  virtual std::string GetDisplayName() { return std::string(ClassName()); }
  TPersistent* GetOwner() override;

 protected:
  // Tells the collection: the whole collection changed (`all_items`) or
  // only this item. Nothing happens inside an update bracket.
  void Changed(bool all_items);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  QS_CLASS(TCollection, TPersistent)

 public:
  // Items are made from `item_class` (TCollectionItem or a descendant).
  explicit TCollection(TClass item_class);
  // Frees the items, last first, without calling the hook. Derived parts of
  // the collection are gone by then: a collection whose items need them
  // clears itself in its own destructor.
  ~TCollection() override;

  TClass ItemClass() const { return item_class_; }
  int Count() const { return int(items_.size()); }
  // EListError outside 0 .. Count - 1.
  TCollectionItem* Items(int index) const;
  // A new item of ItemClass at the end (Insert: at `index`).
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;

  // Changes inside a bracket are held back; the outermost EndUpdate calls
  // Update(nullptr) once.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return update_count_; }

  // Copies the items of another collection (each by Assign).
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override { return nullptr; }

 protected:
  // The hook: `item` changed, or the whole collection when null.
  virtual void Update(TCollectionItem*) {}
  // Update(nullptr) unless inside a bracket.
  void Changed();
  virtual void Added(TCollectionItem*) {}
  virtual void Deleting(TCollectionItem*) {}

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  TClass item_class_;
  std::vector<TCollectionItem*> items_;
  int update_count_ = 0;
  int next_id_ = 0;
};

// A collection that names its owner (a control for its columns or panels).
class TOwnedCollection : public TCollection {
  QS_CLASS(TOwnedCollection, TCollection)

 public:
  TOwnedCollection(TPersistent* owner, TClass item_class)
      : TCollection(item_class), owner_(owner) {}
  TPersistent* GetOwner() override { return owner_; }

 private:
  TPersistent* owner_;
};

}  // namespace qs
