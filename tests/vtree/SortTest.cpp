// Sorting: stability in both directions, no comparisons below two children,
// every node kept exactly once under a comparator that is not an order.
#include <functional>
#include <random>
#include <set>
#include <string>

#include "TreeTestSupport.h"

namespace qs {
namespace {

struct Row {
  int key;
  char id;
};

class SortTest : public TreeTest {
 protected:
  // A flat tree of rows (key, id) compared by key.
  TTestTree* NewRows(const std::vector<Row>& rows) {
    TTestTree* tree = NewTree();
    tree->SetNodeDataSize(sizeof(Row));
    for (const Row& r : rows)
      *static_cast<Row*>(tree->GetNodeData(tree->AddChild(nullptr))) = r;
    tree->OnCompareNodes = [this](TBaseVirtualTree* t, PVirtualNode a,
                                  PVirtualNode b, TColumnIndex column,
                                  int& result) {
      ++compares_;
      last_column_ = column;
      result = static_cast<Row*>(t->GetNodeData(a))->key -
               static_cast<Row*>(t->GetNodeData(b))->key;
    };
    return tree;
  }
  static std::string Ids(TBaseVirtualTree* tree, PVirtualNode parent) {
    std::string s;
    PVirtualNode p = parent ? parent : tree->RootNode();
    for (PVirtualNode n = p->FirstChild; n; n = n->NextSibling)
      s += static_cast<Row*>(tree->GetNodeData(n))->id;
    return s;
  }
  int compares_ = 0;
  TColumnIndex last_column_ = 99;
};

TEST_F(SortTest, EqualKeysKeepTheirOrderInBothDirections) {
  struct Case {
    TSortDirection direction;
    const char* expect;
  } cases[] = {{sdAscending, "bdacfe"}, {sdDescending, "eacfbd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    TTestTree* tree =
        NewRows({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {2, 'f'}, {3, 'e'}});
    tree->Sort(nullptr, 1, c.direction);
    EXPECT_EQ(Ids(tree, nullptr), c.expect);
    EXPECT_EQ(last_column_, 1);
    CheckModel(tree);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(SortTest, FewerThanTwoChildrenAreNeverCompared) {
  TTestTree* tree = NewRows({{1, 'a'}});
  PVirtualNode a = tree->GetFirstNoInit();
  tree->SetChildCount(a, 1);
  tree->Sort(nullptr, 0, sdAscending);
  tree->Sort(a, 0, sdAscending);
  tree->Sort(a->FirstChild, 0, sdAscending);  // no children
  tree->SortTree(0, sdDescending);
  EXPECT_EQ(compares_, 0);
  EXPECT_EQ(Ids(tree, nullptr), "a");
}

TEST_F(SortTest, InvalidColumnSortsNothingInSortTree) {
  TTestTree* tree = NewRows({{3, 'a'}, {1, 'b'}});
  tree->SortTree(InvalidColumn, sdAscending);
  EXPECT_EQ(compares_, 0);
  EXPECT_EQ(Ids(tree, nullptr), "ab");
}

// Random answers, a comparator that contradicts itself: the sort must
// still end with each child once, in a consistent sibling list. A change of
// structure from inside the comparator is refused.
TEST_F(SortTest, AComparatorThatIsNoOrderKeepsEveryNodeOnce) {
  TTestTree* tree = NewTree();
  tree->SetRootNodeCount(1000);
  std::set<PVirtualNode> before;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    before.insert(n);
  std::mt19937 rng(7);
  bool tried_delete = false;
  tree->OnCompareNodes = [&](TBaseVirtualTree* t, PVirtualNode a, PVirtualNode,
                             TColumnIndex, int& result) {
    if (!tried_delete) {
      tried_delete = true;
      t->DeleteNode(a);
    }
    result = static_cast<int>(rng() % 3) - 1;
  };
  for (TSortDirection d : {sdAscending, sdDescending}) {
    tree->Sort(nullptr, 0, d);
    std::set<PVirtualNode> after;
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
      EXPECT_TRUE(after.insert(n).second);
    EXPECT_EQ(after, before);
    CheckModel(tree);
  }
  EXPECT_EQ(tree->LastAssertion(),
            "Deleting nodes during tree iteration leads to invalid pointers.");
}

TEST_F(SortTest, SortTreeSortsEveryInitialisedLevel) {
  TTestTree* tree = NewRows({{2, 'x'}, {1, 'y'}});
  PVirtualNode x = tree->GetFirstNoInit();
  tree->SetChildCount(x, 3);  // x itself stays uninitialised
  Row rows[] = {{5, 'c'}, {4, 'b'}, {3, 'a'}};
  int i = 0;
  for (PVirtualNode c = x->FirstChild; c; c = c->NextSibling)
    *static_cast<Row*>(tree->GetNodeData(c)) = rows[i++];
  // Without DoInit an uninitialised node is not descended into.
  tree->SortTree(0, sdAscending, false);
  ASSERT_FALSE(x->Has(vsInitialized));
  EXPECT_EQ(Ids(tree, nullptr), "yx");
  EXPECT_EQ(Ids(tree, x), "cba");
  tree->SortTree(0, sdAscending, true);
  EXPECT_EQ(Ids(tree, x), "abc");
  CheckModel(tree);
}

// Sorting a flat list rebuilds the position cache in the same pass: its
// lookups must agree with a walk of the new order.
TEST_F(SortTest, AFlatSortLeavesAPositionCacheThatMatchesTheNewOrder) {
  TTestTree* tree = NewTree();
  tree->SetNodeDataSize(sizeof(Row));
  tree->BeginUpdate();
  tree->SetRootNodeCount(5000);
  std::mt19937 rng(3);
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    *static_cast<Row*>(tree->GetNodeData(n)) = {static_cast<int>(rng() % 100),
                                                'x'};
    tree->SetNodeHeight(n, 10 + rng() % 20);
    if (rng() % 10 == 0) tree->SetIsVisible(n, false);
  }
  tree->EndUpdate();
  tree->OnCompareNodes = [](TBaseVirtualTree* t, PVirtualNode a, PVirtualNode b,
                            TColumnIndex, int& result) {
    result = static_cast<Row*>(t->GetNodeData(a))->key -
             static_cast<Row*>(t->GetNodeData(b))->key;
  };
  tree->SortTree(0, sdAscending);
  EXPECT_TRUE(tree->InState(tsUseCache));
  EXPECT_EQ(tree->CacheEntryCount(), (tree->VisibleCount() + 1999) / 2000);
  long long top = 0;
  int checked = 0;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    if (!n->Has(vsVisible)) continue;
    if (checked++ % 97 == 0) {
      long long found_top = -1;
      EXPECT_EQ(tree->GetNodeAt(0, top + n->NodeHeight / 2, false, &found_top),
                n);
      EXPECT_EQ(found_top, top);
    }
    top += n->NodeHeight;
  }
  CheckModel(tree);
}

// Under toAutoSort the header's sort column and direction decide: a change
// of either sorts at once, an added child joins its place, and a bracket
// defers the sort to its end.
TEST_F(SortTest, AutoSortFollowsTheHeaderAndNewNodes) {
  TTestTree* tree = NewRows({{3, 'c'}, {1, 'a'}});
  tree->Header()->Columns()->Add();
  tree->SetOptions(tree->Options() | toAutoSort);
  tree->Header()->SetSortColumn(0);
  EXPECT_EQ(Ids(tree, nullptr), "ac");
  tree->Header()->SetSortDirection(sdDescending);
  EXPECT_EQ(Ids(tree, nullptr), "ca");
  *static_cast<Row*>(tree->GetNodeData(tree->AddChild(nullptr))) = {2, 'b'};
  // The new node was compared before its data was set: it is sorted again
  // on the next change.
  tree->BeginUpdate();
  *static_cast<Row*>(tree->GetNodeData(tree->AddChild(nullptr))) = {4, 'd'};
  tree->Header()->SetSortDirection(sdAscending);
  EXPECT_EQ(Ids(tree, nullptr).back(), 'd');  // deferred
  tree->EndUpdate();
  EXPECT_EQ(Ids(tree, nullptr), "abcd");
  CheckModel(tree);
}

// Select all after a sort of the root takes the nodes the sort left instead
// of walking the list; whatever changed the root's children in between, it
// selects exactly the selectable nodes of the tree, in address order.
TEST_F(SortTest, SelectAllAfterASortMeetsTheTreeAsItIsNow) {
  struct Case {
    const char* name;
    std::function<void(TTestTree*)> change;
    uint32_t selected;  // of kRows nodes before the change
  };
  constexpr uint32_t kRows = 5000;  // enough for the many-nodes path
  const Case cases[] = {
      {"nothing", [](TTestTree*) {}, kRows},
      {"a node deleted",
       [](TTestTree* t) { t->DeleteNode(t->GetFirstNoInit()->NextSibling); },
       kRows - 1},
      {"a node added", [](TTestTree* t) { t->AddChild(nullptr); }, kRows + 1},
      {"a node deleted and one added",
       [](TTestTree* t) {
         t->DeleteNode(t->GetLastNoInit());
         t->AddChild(nullptr);
       },
       kRows},
      {"a child added", [](TTestTree* t) { t->AddChild(t->GetFirstNoInit()); },
       kRows + 1},
      {"a node moved under another",
       [](TTestTree* t) {
         PVirtualNode first = t->GetFirstNoInit();
         t->MoveTo(first->NextSibling, first, amAddChildLast, false);
       },
       kRows},
      {"a node disabled, one selected",
       [](TTestTree* t) {
         t->GetFirstNoInit()->Set(vsDisabled);
         t->SetSelected(t->GetLastNoInit(), true);
       },
       kRows - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(19);
    std::vector<Row> rows(kRows);
    for (Row& r : rows) r = {static_cast<int>(rng() % 1000), 'x'};
    TTestTree* tree = NewRows(rows);
    tree->SetOptions(tree->Options() | toMultiSelect);
    tree->Sort(nullptr, 0, sdAscending);
    c.change(tree);
    tree->SelectAll(false);
    EXPECT_EQ(tree->SelectedCount(), c.selected);
    CheckModel(tree);
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n))
      EXPECT_EQ(tree->Selected(n), !n->Has(vsDisabled));
    tree->DeleteSelectedNodes();
    EXPECT_EQ(tree->SelectedCount(), 0u);
    delete form_;
    form_ = nullptr;
  }
}

}  // namespace
}  // namespace qs
