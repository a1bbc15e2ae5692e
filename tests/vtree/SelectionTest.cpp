// The selection's constraints, through every way of selecting, and the
// setters whose changes reset or rebuild what the tree holds.
#include <set>
#include <string>
#include <vector>

#include "vtree/BlockTree.h"

namespace qs {
namespace {

class SelectionTest : public BlockTreeTest {
 protected:
  // a (a1, a2), b, c (c1); a and c expanded; rows of 18 px in this order:
  // a, a1, a2, b, c, c1.
  void Build(TVTOptions options) {
    tree_ = NewBlockTree(300, 200);
    tree_->SetRootNodeCount(3);
    a_ = tree_->GetFirst();
    b_ = a_->NextSibling;
    c_ = b_->NextSibling;
    tree_->SetChildCount(a_, 2);
    tree_->SetChildCount(c_, 1);
    tree_->SetExpanded(a_, true);
    tree_->SetExpanded(c_, true);
    a1_ = a_->FirstChild;
    a2_ = a_->LastChild;
    c1_ = c_->FirstChild;
    tree_->SetOptions(tree_->Options() | toFullRowSelect | options);
    names_ = {{a_, "a"}, {a1_, "a1"}, {a2_, "a2"},
              {b_, "b"}, {c_, "c"},   {c1_, "c1"}};
  }
  std::string Selection() const {
    std::string s;
    for (auto& [node, name] : names_)
      if (tree_->Selected(node)) s += (s.empty() ? "" : " ") + name;
    return s;
  }
  void Click(PVirtualNode row, WPARAM keys) {
    int y =
        static_cast<int>(tree_->GetDisplayRect(row, NoColumn, false).top) + 5;
    tree_->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(150, y));
    tree_->Perform(WM_LBUTTONUP, keys, MAKELPARAM(150, y));
  }
  TBlockTree* tree_ = nullptr;
  PVirtualNode a_, a1_, a2_, b_, c_, c1_;
  std::vector<std::pair<PVirtualNode, std::string>> names_;
};

// Each way of adding many nodes at once keeps to the constraints the
// first node merged sets (no anchor, no level yet).
TEST_F(SelectionTest, ManyNodesAtOnceKeepToTheConstraints) {
  struct Case {
    const char* what;
    TVTOptions constraint;
    std::string expect;
  } cases[] = {
      {"siblings", toSiblingSelectConstraint, "a b"},
      {"level", toLevelSelectConstraint, "a b"},
      {"none", 0, "a a1 b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(toMultiSelect | c.constraint);
    std::vector<PVirtualNode> nodes{a_, a1_, b_};
    tree_->AddToSelection(nodes);
    EXPECT_EQ(Selection(), c.expect);
    CheckModel(tree_);
    // Invert keeps to them as well: what was unselected competes anew,
    // the first of it fixing level or parent.
    tree_->InvertSelection(false);
    EXPECT_EQ(Selection(), c.constraint == 0 ? "a2 c c1"
                           : c.constraint == toLevelSelectConstraint
                               ? "a1 a2 c1"
                               : "a1 a2");
    CheckModel(tree_);
    // Select all: the constraints of the selection there is.
    tree_->SelectAll(false);
    EXPECT_EQ(Selection(), c.constraint == 0 ? "a a1 a2 b c c1"
                           : c.constraint == toLevelSelectConstraint
                               ? "a1 a2 c1"
                               : "a1 a2");
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(SelectionTest, AShiftClickRangeKeepsToTheConstraints) {
  struct Case {
    const char* what;
    TVTOptions constraint;
    std::string expect;
  } cases[] = {
      {"siblings", toSiblingSelectConstraint, "a b c"},
      {"level", toLevelSelectConstraint, "a b c"},
      {"none", 0, "a a1 a2 b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(toMultiSelect | c.constraint);
    Click(a_, 0);
    Click(c_, MK_SHIFT);
    EXPECT_EQ(Selection(), c.expect);
    // A plain click on a child starts over at the child's level.
    Click(a1_, 0);
    Click(c1_, MK_SHIFT);
    EXPECT_EQ(Selection(), c.constraint == toSiblingSelectConstraint ? "a1 a2"
                           : c.constraint == toLevelSelectConstraint
                               ? "a1 a2 c1"
                               : "a1 a2 b c c1");
    CheckModel(tree_);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(SelectionTest, ChangingTheRulesClearsTheSelection) {
  struct Case {
    const char* what;
    TVTOptions from, to;
    bool cleared;
  } cases[] = {
      {"multi off", toMultiSelect, 0, true},
      {"multi on", 0, toMultiSelect, true},
      {"level on", toMultiSelect, toMultiSelect | toLevelSelectConstraint,
       true},
      {"siblings on", toMultiSelect, toMultiSelect | toSiblingSelectConstraint,
       true},
      {"level off", toMultiSelect | toLevelSelectConstraint, toMultiSelect,
       false},
      {"another option", toMultiSelect, toMultiSelect | toHotTrack, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.from);
    tree_->SetSelected(b_, true);
    int changes = 0;
    tree_->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++changes; };
    tree_->SetOptions((tree_->Options() &
                       ~(toMultiSelect | toHotTrack | toLevelSelectConstraint |
                         toSiblingSelectConstraint)) |
                      c.to);
    EXPECT_EQ(Selection(), c.cleared ? "" : "b");
    EXPECT_EQ(changes, c.cleared ? 1 : 0);
    tree_->OnChange = nullptr;
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(SelectionTest, RemovingKeepsTheAnchorUntilTheSelectionIsEmpty) {
  Build(toMultiSelect | toSiblingSelectConstraint);
  tree_->SetFocusedNode(c_);
  tree_->SetSelected(a1_, true);  // the anchor: a1's siblings only
  tree_->SetSelected(a2_, true);
  tree_->SetSelected(b_, true);
  EXPECT_EQ(Selection(), "a1 a2");
  tree_->RemoveFromSelection(a1_);  // the anchor stays a1
  tree_->SetSelected(b_, true);
  EXPECT_EQ(Selection(), "a2");
  int changes = 0;
  tree_->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++changes; };
  tree_->AddToSelection(a2_);  // already selected: nothing
  EXPECT_EQ(changes, 0);
  // Emptied, the anchor is the focused node: c's siblings now.
  tree_->RemoveFromSelection(a2_);
  EXPECT_EQ(changes, 1);
  tree_->SetOptions(tree_->Options());  // no change, nothing cleared
  std::vector<PVirtualNode> nodes{a1_, b_};
  tree_->AddToSelection(nodes);
  EXPECT_EQ(Selection(), "b");
  tree_->OnChange = nullptr;
  // A disabled node never joins, by any way.
  tree_->ClearSelection();
  a2_->Set(vsDisabled);
  tree_->SetSelected(a2_, true);
  Click(a1_, 0);
  Click(b_, MK_SHIFT);
  EXPECT_EQ(Selection(), "a1");
  CheckModel(tree_);
}

TEST_F(SelectionTest, NodeDataSizeRebuildsTheRootNodes) {
  TBlockTree* tree = NewBlockTree();
  tree->SetNodeDataSize(-5);
  EXPECT_EQ(tree->NodeDataSize(), -1);
  tree->SetNodeDataSize(4);
  tree->SetRootNodeCount(3);
  std::set<PVirtualNode> freed;
  tree->OnFreeNode = [&](TBaseVirtualTree*, PVirtualNode n) {
    freed.insert(n);
  };
  PVirtualNode first = tree->GetFirst();  // initialised
  *static_cast<int*>(tree->GetNodeData(first)) = 7;
  tree->SetNodeDataSize(64);
  EXPECT_EQ(tree->NodeDataSize(), 64);
  EXPECT_EQ(freed.size(), 3u);
  EXPECT_EQ(tree->RootNodeCount(), 3u);
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    EXPECT_FALSE(n->Has(vsInitialized));
  // The new nodes hold the new size, zeroed.
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    auto* data = static_cast<unsigned char*>(tree->GetNodeData(n));
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[63], 0);
  }
  // A read-only tree cannot free its nodes: it keeps its size.
  tree->SetOptions(tree->Options() | toReadOnly);
  tree->SetNodeDataSize(8);
  EXPECT_EQ(tree->NodeDataSize(), 64);
  tree->OnFreeNode = nullptr;
  CheckModel(tree);
}

TEST_F(SelectionTest, DefaultNodeHeightKeepsRowsAndShowsTheFocusedNode) {
  TBlockTree* tree = NewBlockTree(300, 200);
  tree->SetRootNodeCount(40);
  PVirtualNode last = tree->GetLastNoInit();
  tree->SetFocusedNode(last);
  tree->SetOffsetY(0);
  tree->SetDefaultNodeHeight(0);  // at least one pixel
  EXPECT_EQ(tree->DefaultNodeHeight(), 1u);
  EXPECT_TRUE(tree->InState(tsNeedScale));
  tree->SetDefaultNodeHeight(30);
  EXPECT_EQ(last->NodeHeight, 18u);  // existing rows keep theirs
  tree->SetRootNodeCount(41);
  EXPECT_EQ(tree->GetLastNoInit()->NodeHeight, 30u);
  // The focused node was scrolled into view.
  RECT r = tree->GetDisplayRect(last, NoColumn, false);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, tree->ClientHeight());
  CheckModel(tree);
}

TEST_F(SelectionTest, WithoutExtendedFocusTheFocusStaysInTheMainColumn) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {100, 100, 100});
  tree->SetRootNodeCount(2);
  tree->SetOptions(tree->Options() | toExtendedFocus);
  tree->SetFocusedColumn(2);
  EXPECT_EQ(tree->FocusedColumn(), 2);
  tree->SetOptions(tree->Options() & ~toExtendedFocus);
  EXPECT_EQ(tree->FocusedColumn(), tree->Header()->MainColumn());
}

}  // namespace
}  // namespace qs
