/*
 * Checks collections and lists by recording what they do to their items. TColumns logs each call
 * of its Update hook and TColumn logs its own destruction through the collection it sits in, so
 * the order of notices and frees can be compared as text. TCounted keeps a count of live objects,
 * which shows when a list frees an item or drops its last reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/Collections.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Lists.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

class TColumns;

class TColumn : public TCollectionItem {
  QS_CLASS(TColumn, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  // Defined after TColumns, because the body reads log_ and needs the complete type.
  ~TColumn() override;
  int Width() const { return width_; }
  void SetWidth(int w) {
    width_ = w;
    // False reports a change to this item alone, so Update receives the item instead of null.
    Changed(false);
  }
  std::string GetDisplayName() override {
    return "Column " + std::to_string(Index());
  }
  void Assign(TPersistent* source) override {
    if (auto* c = dynamic_cast<TColumn*>(source)) {
      // Sets the field directly, so copying a width does not itself call Changed.
      width_ = c->width_;
      return;
    }
    TCollectionItem::Assign(source);
  }

 private:
  int width_ = 50;
};

class TColumns : public TCollection {
  QS_CLASS(TColumns, TCollection)
 public:
  explicit TColumns(Log* log)
      : TCollection(TColumn::StaticClass()), log_(log) {}
  // Borrowed: the log must outlive the collection, because destroyed items write to it.
  Log* log_;

 protected:
  void Update(TCollectionItem* item) override {
    log_->push_back(item ? "update " + item->DisplayName() : "update all");
  }
};

TColumn::~TColumn() {
  // Still in the collection while the item's own destructor runs.
  auto* columns = dynamic_cast<TColumns*>(Collection());
  // The cast gives null for an item outside a TColumns, and also once ~TColumns has finished and
  // only the base part is left; nothing is logged then.
  if (columns)
    columns->log_->push_back("~" + DisplayName() + " of " +
                             std::to_string(columns->Count()));
}

TEST(Collection, ItemsMadeByClassWithUpdateBrackets) {
  Log log;
  TColumns columns(&log);
  auto* a = static_cast<TColumn*>(columns.Add());
  EXPECT_EQ(a->ClassName(), "TColumn");
  EXPECT_EQ(a->Width(), 50);
  auto* b = static_cast<TColumn*>(columns.Add());
  EXPECT_EQ(log, (Log{"update all", "update all"}));
  log.clear();

  b->SetWidth(80);  // one item changed: the hook hears of that item
  EXPECT_EQ(log, (Log{"update Column 1"}));
  log.clear();
  columns.BeginUpdate();
  columns.BeginUpdate();
  a->SetWidth(10);
  columns.Add();
  // The brackets nest: this closes the inner one and stays silent. The outer EndUpdate then
  // reports the width change and the added item as one "update all".
  columns.EndUpdate();
  EXPECT_TRUE(log.empty());
  columns.EndUpdate();
  EXPECT_EQ(log, (Log{"update all"}));

  EXPECT_EQ(columns.FindItemID(b->ID()), b);
  // The order becomes b, a, then the third item, so the copy's first width below is b's 80.
  b->SetIndex(0);
  EXPECT_EQ(columns.Items(0), b);
  EXPECT_THROW(columns.Items(3), EListError);

  TColumns copy(&log);
  copy.Assign(&columns);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(static_cast<TColumn*>(copy.Items(0))->Width(), 80);

  log.clear();
  columns.Delete(0);
  EXPECT_EQ(log, (Log{"~Column 0 of 3", "update all"}));
  log.clear();
  columns.Clear();
  // Clear frees from the end, so each index is still valid when logged, and Update runs once after
  // the last item.
  EXPECT_EQ(log, (Log{"~Column 1 of 2", "~Column 0 of 1", "update all"}));
  EXPECT_THROW(TCollection(TObject::StaticClass()), EInvalidCast);
}

struct TCounted : TInterfacedObject {
  explicit TCounted(int* alive) : alive_(alive) { ++*alive_; }
  ~TCounted() override { --*alive_; }
  int* alive_;
};

TEST(Lists, OwnershipAndReferenceCounts) {
  int alive = 0;
  {
    TObjectList owned;
    auto* a = new TCounted(&alive);
    auto* b = new TCounted(&alive);
    owned.Add(a);
    owned.Add(b);
    owned.Add(new TCounted(&alive));
    EXPECT_EQ(alive, 3);
    owned.Delete(2);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(owned.Extract(a), a);  // leaves without being freed
    EXPECT_EQ(alive, 2);
    // Extract gave ownership back to the caller; b stays in the list and is freed with it at the
    // end of the block.
    delete a;
    EXPECT_THROW(owned.Items(1), EListError);
  }
  EXPECT_EQ(alive, 0);

  TInterfaceList<TCounted> list;
  auto* c = new TCounted(&alive);
  c->AddRef();
  list.Add(c);
  list.Add(c);
  // The count starts at 0: one AddRef and two Adds make 3. Release leaves 2, Remove takes the
  // first entry at index 0 and leaves 1, and Clear drops that one.
  EXPECT_EQ(c->RefCount(), 3);
  c->Release();
  EXPECT_EQ(list.Remove(c), 0);
  EXPECT_EQ(alive, 1);
  list.Clear();  // the last reference frees it
  EXPECT_EQ(alive, 0);

  TThreadList shared;
  int x = 0, y = 0;
  shared.Add(&x);
  shared.Add(&x);  // already there
  shared.Add(&y);
  TList* locked = shared.LockList();
  EXPECT_EQ(locked->Count(), 2);
  shared.UnlockList();
  shared.Remove(&x);
  EXPECT_EQ(shared.IndexOf(&y), 0);

  TList plain;
  plain.Add(&y);
  plain.Add(nullptr);
  plain.Add(&x);
  // Pack drops the null entry, so the sort compares just the two real pointers.
  plain.Pack();
  plain.Sort([](void* p, void* q) { return p < q ? -1 : p > q ? 1 : 0; });
  EXPECT_EQ(plain.Count(), 2);
  EXPECT_LT(plain.First(), plain.Last());
}

}  // namespace
}  // namespace qs
