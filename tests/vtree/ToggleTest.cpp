// Expanding and collapsing: the animation stepped on the virtual clock with
// the rows below moving on the window, when it is skipped, and the rules of
// a toggle (refusal, freeing on collapse, scrolling on expand).
#include "BlockTree.h"

namespace qs {
namespace {

// Records each animation step and where row `watch_row`'s block lies on the
// window after it.
class TAnimTree : public TBlockTree {
  QS_CLASS(TAnimTree, TBlockTree)
 public:
  using TBlockTree::TBlockTree;
  int steps = 0;
  int moved = 0;
  int misplaced = 0;
  int watch_top = -1;  // client y of a block's first pixel, or -1
  int direction = 1;
  int step_zero_calls = 0;

  void Animate(unsigned step_count, unsigned duration,
               const TVTAnimationCallback& callback) override {
    TBlockTree::Animate(step_count, duration, [&](int step, int size) {
      bool go_on = callback(step, size);
      if (size == 0) {
        ++step_zero_calls;
        return go_on;
      }
      ++steps;
      moved += size;
      EXPECT_TRUE(InState(tsInAnimation));
      int y = watch_top + direction * moved;
      if (watch_top >= 0 && y >= 0 && y < ClientHeight()) {
        HDC dc = GetDC(Handle());
        if (GetPixel(dc, 23, y) != kInk) ++misplaced;
        ReleaseDC(Handle(), dc);
      }
      return go_on;
    });
  }
};

class ToggleTest : public BlockTreeTest {
 protected:
  // 300 x 200 (eleven rows), eight top-level rows; row 1 has three children.
  TAnimTree* NewAnimTree() {
    form_ = NewForm(300, 200);
    auto* tree = new TAnimTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->HandleNeeded();
    tree->SetRootNodeCount(8);
    tree->SetChildCount(Row(tree, 1), 3);
    tree->SetAnimationDuration(200);
    Pump();
    return tree;
  }
  static PVirtualNode Row(TBaseVirtualTree* tree, int i) {
    PVirtualNode n = tree->GetFirst();
    while (i-- > 0) n = n->NextSibling;
    return n;
  }
};

TEST_F(ToggleTest, TheRowsBelowSlideOverTheDurationAndTheTreeEndsToggled) {
  TAnimTree* tree = NewAnimTree();
  ASSERT_TRUE(tree->HasOption(toAnimatedToggle));
  PVirtualNode node = Row(tree, 1);
  // Row 2's block starts at y 38 and slides down with every step.
  tree->watch_top = 2 * 18 + 2;
  uint64_t start = hl().Now();
  tree->ToggleNode(node);
  uint64_t took = hl().Now() - start;
  EXPECT_TRUE(tree->Expanded(node));
  EXPECT_GT(tree->steps, 5);
  EXPECT_LE(tree->moved, 3 * 18);
  EXPECT_EQ(tree->misplaced, 0);
  EXPECT_EQ(tree->step_zero_calls, 1);
  EXPECT_GE(took, 150u);
  EXPECT_LE(took, 260u);
  EXPECT_FALSE(tree->InState(tsInAnimation));
  EXPECT_EQ(tree->UpdateCount(), 0);
  CheckModel(tree);
  Pump();
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(4 + 36 + 1, 2 * 18 + 5), kInk);  // a child, one level in
    EXPECT_EQ(s.At(23, 5 * 18 + 5), kInk);          // row 2 below them
  }
  // Collapsing slides the rows back up.
  tree->steps = tree->moved = 0;
  tree->watch_top = 5 * 18 + 2;
  tree->direction = -1;
  tree->ToggleNode(node);
  EXPECT_FALSE(tree->Expanded(node));
  EXPECT_GT(tree->steps, 5);
  EXPECT_EQ(tree->misplaced, 0);
  EXPECT_EQ(tree->UpdateCount(), 0);
  CheckModel(tree);
}

TEST_F(ToggleTest, NoAnimationWhereNothingMovesOrNothingPaints) {
  TAnimTree* tree = NewAnimTree();
  // Inside an update bracket: states and heights only.
  tree->BeginUpdate();
  tree->ToggleNode(Row(tree, 1));
  EXPECT_TRUE(tree->Expanded(Row(tree, 1)));
  tree->EndUpdate();
  EXPECT_EQ(tree->steps, 0);
  tree->ToggleNode(Row(tree, 1));
  tree->steps = 0;
  // The last row: nothing below it.
  PVirtualNode last = Row(tree, 7);
  tree->SetChildCount(last, 2);
  tree->ToggleNode(last);
  EXPECT_TRUE(tree->Expanded(last));
  EXPECT_EQ(tree->steps, 0);
  // Duration 0 turns the animation off.
  tree->SetAnimationDuration(0);
  EXPECT_FALSE(tree->HasOption(toAnimatedToggle));
  tree->ToggleNode(Row(tree, 1));
  EXPECT_TRUE(tree->Expanded(Row(tree, 1)));
  EXPECT_EQ(tree->steps, 0);
  CheckModel(tree);
}

TEST_F(ToggleTest, RefusalsFreeingOnCollapseAndReentrance) {
  TAnimTree* tree = NewAnimTree();
  tree->SetAnimationDuration(0);
  tree->OnInitNode = [](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                        TVirtualNodeInitStates& states) {
    states |= ivsHasChildren;
  };
  int asked = 0, freed = 0, expanded = 0;
  tree->OnInitChildren = [&](TBaseVirtualTree*, PVirtualNode, uint32_t& n) {
    ++asked;
    n = 4;
  };
  tree->OnFreeNode = [&](TBaseVirtualTree*, PVirtualNode) { ++freed; };
  bool allow = false;
  tree->OnExpanding = [&](TBaseVirtualTree*, PVirtualNode, bool& ok) {
    ok = allow;
  };
  tree->OnExpanded = [&](TBaseVirtualTree* t, PVirtualNode n) {
    ++expanded;
    t->ToggleNode(n);  // the same node: nothing happens
  };
  // A new row, initialised (with children to ask for) by its first toggle.
  tree->SetRootNodeCount(9);
  PVirtualNode node = Row(tree, 8);
  tree->ToggleNode(node);
  EXPECT_FALSE(tree->Expanded(node));
  EXPECT_EQ(expanded, 0);
  EXPECT_EQ(asked, 0);
  allow = true;
  tree->ToggleNode(node);
  EXPECT_TRUE(tree->Expanded(node));
  EXPECT_EQ(expanded, 1);
  EXPECT_EQ(asked, 1);
  tree->SetOptions(tree->Options() | toAutoFreeOnCollapse);
  tree->ToggleNode(node);
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(node->ChildCount, 0u);
  EXPECT_TRUE(node->Has(vsHasChildren));
  tree->ToggleNode(node);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(node->ChildCount, 4u);
  tree->ToggleNode(nullptr);
  EXPECT_EQ(tree->LastAssertion(), "Node must not be nil.");
  CheckModel(tree);
  // The tree outlives this body in the fixture's form, and freeing its
  // nodes then fires OnFreeNode: the counter it writes is gone by then.
  tree->OnFreeNode = nullptr;
}

TEST_F(ToggleTest, ExpandingScrollsTheChildrenIntoView) {
  TAnimTree* tree = NewAnimTree();
  tree->SetAnimationDuration(0);
  // Row 8 of 11 gets five children: its last child comes into view.
  tree->SetRootNodeCount(30);
  PVirtualNode node = Row(tree, 8);
  tree->SetChildCount(node, 5);
  tree->ToggleNode(node);
  RECT last = tree->GetDisplayRect(node->LastChild, NoColumn, false);
  EXPECT_LE(last.bottom, tree->ClientHeight());
  EXPECT_GE(last.top, 0);
  EXPECT_LT(tree->OffsetY(), 0);
  // Taller than the window: the node becomes the top row.
  PVirtualNode big = Row(tree, 20);
  tree->SetChildCount(big, 40);
  tree->ToggleNode(big);
  EXPECT_EQ(tree->TopNode(), big);
  CheckModel(tree);
}

}  // namespace
}  // namespace qs
