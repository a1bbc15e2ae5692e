// Display rectangles and hit tests against values computed independently
// by walking the shown rows; ScrollIntoView; the scroll table; clicks.
#include <algorithm>
#include <random>

#include "BlockTree.h"

namespace qs {
namespace {

class GeometryTest : public BlockTreeTest {
 protected:
  struct Row {
    PVirtualNode node;
    long long top;
  };
  // The shown rows with their absolute tops, by a plain walk.
  static std::vector<Row> Rows(TBaseVirtualTree* tree) {
    std::vector<Row> rows;
    long long top = 0;
    for (PVirtualNode n = tree->GetFirstVisibleNoInit(); n;
         n = tree->GetNextVisibleNoInit(n)) {
      rows.push_back({n, top});
      top += n->NodeHeight;
    }
    return rows;
  }
};

TEST_F(GeometryTest, DisplayRectsAndHitTestsMatchAWalkOverTheRows) {
  TBlockTree* tree = NewBlockTree(400, 300);
  AddColumns(tree, {120, 90, 150});
  tree->Header()->Columns()->Items(2)->SetPosition(0);  // order 2, 0, 1
  tree->ContentWidth = [](PVirtualNode n, TColumnIndex c) {
    return 10 + int(n->Index % 7) * 5 + c;
  };
  std::mt19937 rng(7);
  // 3,000 top-level rows (the cache serves them), some with children,
  // some hidden, some taller.
  tree->BeginUpdate();
  tree->SetRootNodeCount(3000);
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    uint32_t r = rng() % 10;
    if (r == 0) tree->SetChildCount(n, 3);
    if (r == 1) tree->SetNodeHeight(n, 30);
    if (r == 2) tree->SetIsVisible(n, false);
  }
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    if (n->ChildCount && rng() % 2) tree->SetExpanded(n, true);
  tree->EndUpdate();
  tree->SetOffsetY(-20000);
  ASSERT_EQ(tree->OffsetY(), -20000);
  std::vector<Row> rows = Rows(tree);
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  for (int i = 0; i < 200; ++i) {
    const Row& row = rows[rng() % rows.size()];
    PVirtualNode n = row.node;
    long long top = row.top + tree->OffsetY();
    RECT r = tree->GetDisplayRect(n, NoColumn, false);
    ASSERT_EQ(r.top, top);
    ASSERT_EQ(r.bottom, top + n->NodeHeight);
    // The main column's text starts after margin and indentation.
    RECT t = tree->GetDisplayRect(n, 0, true);
    int level = int(tree->GetNodeLevel(n)) + 1;
    EXPECT_EQ(t.left, columns->Items(0)->Left() + 4 + 18 * level);
    EXPECT_EQ(t.right - t.left, 10 + int(n->Index % 7) * 5);
    RECT t2 = tree->GetDisplayRect(n, 2, true);
    EXPECT_EQ(t2.left, 4);  // column 2 shows first, no indentation
    // Hit test a random point of the row.
    int x = int(rng() % 360), y = int(top + rng() % n->NodeHeight);
    if (y < 0 || y >= tree->ClientHeight()) continue;
    THitInfo hit;
    tree->GetHitTestInfoAt(x, y, true, hit);
    EXPECT_EQ(hit.HitNode, n);
    TColumnIndex want = x < 150 ? 2 : x < 270 ? 0 : 1;
    EXPECT_EQ(hit.HitColumn, want);
    int cell_left = want == 2 ? 0 : want == 0 ? 150 : 270;
    int text_left = cell_left + 4 + (want == 0 ? 18 * level : 0);
    int width = 10 + int(n->Index % 7) * 5 + want;
    bool on_label = x >= text_left && x < text_left + width;
    EXPECT_EQ((hit.HitPositions & hpOnLabel) != 0, on_label) << x;
  }
  THitInfo hit;
  tree->GetHitTestInfoAt(-3, 10, true, hit);
  EXPECT_EQ(hit.HitPositions, hpToLeft);
  EXPECT_EQ(hit.HitNode, nullptr);
}

// Lookups close to each other, above and below the one before, as a
// pointer and a page's measuring make them; rows grown or shrunk next to
// the last one found and rows taken away between the lookups. Every answer
// is the one a plain walk gives.
TEST_F(GeometryTest, NearbyLookupsMatchAWalkAsHeightsAndRowsChange) {
  TBlockTree* tree = NewBlockTree(400, 300);
  tree->BeginUpdate();
  tree->SetRootNodeCount(9000);
  tree->EndUpdate();
  tree->SetOffsetY(-60000);
  std::mt19937 rng(11);
  for (int step = 0; step < 200; ++step) {
    std::vector<Row> rows = Rows(tree);
    auto near = [&](size_t centre, int reach) {
      long long i =
          static_cast<long long>(centre) + int(rng() % (2 * reach + 1)) - reach;
      return rows[size_t(std::clamp<long long>(
          i, 0, static_cast<long long>(rows.size()) - 1))];
    };
    const size_t centre = rng() % rows.size();
    for (int k = 0; k < 6; ++k) {
      Row row = near(centre, 70);
      RECT r = tree->GetDisplayRect(row.node, NoColumn, false);
      ASSERT_EQ(r.top, row.top + tree->OffsetY()) << step;
      row = near(centre, 70);
      long long top = -1;
      long long y =
          row.top + static_cast<long long>(rng() % row.node->NodeHeight);
      ASSERT_EQ(tree->GetNodeAt(0, y, false, &top), row.node) << step;
      ASSERT_EQ(top, row.top) << step;
    }
    if (step % 3 == 0) {
      tree->SetNodeHeight(near(centre, 3).node,
                          10 + static_cast<long long>(rng() % 40));
    } else if (step % 7 == 1) {
      tree->DeleteNode(near(centre, 3).node);
    }
  }
}

TEST_F(GeometryTest, ScrollIntoViewBringsRowsToTheNearerEdge) {
  TBlockTree* tree = NewBlockTree(400, 300);
  tree->SetRootNodeCount(100);
  PVirtualNode n40 = tree->GetFirst();
  for (int i = 0; i < 40; ++i) n40 = n40->NextSibling;
  EXPECT_TRUE(tree->ScrollIntoView(n40, false));
  EXPECT_EQ(tree->GetDisplayRect(n40, NoColumn, false).bottom,
            tree->ClientHeight());
  EXPECT_FALSE(tree->ScrollIntoView(n40, false));  // already there
  PVirtualNode n2 = tree->GetFirst()->NextSibling->NextSibling;
  EXPECT_TRUE(tree->ScrollIntoView(n2, false));
  EXPECT_EQ(tree->GetDisplayRect(n2, NoColumn, false).top, 0);
  EXPECT_TRUE(tree->ScrollIntoView(n40, true));
  RECT r = tree->GetDisplayRect(n40, NoColumn, false);
  EXPECT_EQ(r.bottom, tree->ClientHeight() / 2);
  // A node under a collapsed parent is expanded into view.
  tree->SetChildCount(n2, 2);
  PVirtualNode child = n2->LastChild;
  EXPECT_TRUE(IsRectEmpty(&(r = tree->GetDisplayRect(child, NoColumn, false))));
  tree->ScrollIntoView(child, false);
  EXPECT_TRUE(tree->Expanded(n2));
  r = tree->GetDisplayRect(child, NoColumn, false);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, tree->ClientHeight());
}

TEST_F(GeometryTest, ScrollIntoViewHorizontallyBringsContentToTheLeftEdge) {
  TBlockTree* tree = NewBlockTree(400, 300);
  tree->ContentWidth = [](PVirtualNode n, TColumnIndex) {
    return n->Index == 9 ? 900 : 30;
  };
  tree->SetRootNodeCount(20);
  Pump();
  tree->UpdateScrollBars(true);  // measures the rows shown
  ASSERT_GT(tree->RangeX(), tree->ClientWidth());
  PVirtualNode row5 = tree->GetFirst();
  for (int i = 0; i < 5; ++i) row5 = row5->NextSibling;
  tree->SetOffsetX(tree->ClientWidth() - tree->RangeX());  // the right end
  EXPECT_TRUE(tree->ScrollIntoView(row5, false, true));
  EXPECT_EQ(tree->GetDisplayRect(row5, NoColumn, true).left, 0);
  EXPECT_FALSE(tree->ScrollIntoView(row5, false, true));
  // With columns the main column comes to the left edge.
  tree->ContentWidth = nullptr;
  AddColumns(tree, {500, 300});
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  Pump();
  tree->SetOffsetX(tree->ClientWidth() - tree->RangeX());
  EXPECT_TRUE(tree->ScrollIntoView(row5, false, true));
  int left, right;
  tree->Header()->Columns()->GetColumnBounds(tree->Header()->MainColumn(), left,
                                             right);
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(tree->ScrollIntoView(row5, false, true));
}

TEST_F(GeometryTest, ScrollOffsetsBarsAndTheWheel) {
  TBlockTree* tree = NewBlockTree(400, 300);
  tree->SetRootNodeCount(100);  // 1800 px
  int client = tree->ClientHeight();
  int scrolls = 0;
  tree->OnScroll = [&](TBaseVirtualTree*, int, int) { ++scrolls; };
  tree->SetOffsetY(100);
  EXPECT_EQ(tree->OffsetY(), 0);
  tree->SetOffsetY(-1000000);
  EXPECT_EQ(tree->OffsetY(), client - 1800);
  tree->SetOffsetY(-1000000);
  EXPECT_EQ(scrolls, 1);
  tree->SetOffsetY(0);
  // One notch: the system's 3 lines of DefaultNodeHeight.
  tree->SetFocus();
  POINT p = OnScreen(tree, 50, 50);
  hl().MouseMove(p.x, p.y);
  hl().Wheel(-120);
  Pump();
  EXPECT_EQ(tree->OffsetY(), -3 * 18);
  // The thumb: tracking holds until the end of the scroll.
  tree->Perform(WM_VSCROLL, SB_THUMBTRACK, 0);
  EXPECT_TRUE(tree->InState(tsThumbTracking));
  tree->Perform(WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_FALSE(tree->InState(tsThumbTracking));
  tree->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(tree->OffsetY(), client - 1800);
  tree->Perform(WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(tree->OffsetY(), client - 1800 + 20);
  // Everything fits vertically: the wheel scrolls sideways by Indent.
  tree->SetRootNodeCount(3);
  AddColumns(tree, {300, 300});
  Pump();
  ASSERT_EQ(tree->OffsetY(), 0);
  hl().Wheel(-120);
  Pump();
  EXPECT_EQ(tree->OffsetX(), -18);
  // A zero default height is raised to 1: the Ctrl+wheel page divides.
  tree->SetDefaultNodeHeight(0);
  EXPECT_EQ(tree->DefaultNodeHeight(), 1u);
}

TEST_F(GeometryTest, TallTreesScrollToTheirEndWithTheBarInRange) {
  TBlockTree* tree = NewBlockTree(400, 300);
  tree->BeginUpdate();
  tree->SetRootNodeCount(40000);
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    tree->SetNodeHeight(n, 60000);
  tree->EndUpdate();
  ASSERT_EQ(tree->TotalHeight(), 40000ull * 60000);
  tree->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  long long end = tree->ClientHeight() - 40000LL * 60000;
  EXPECT_EQ(tree->OffsetY(), end);
  THitInfo hit;
  tree->GetHitTestInfoAt(10, tree->ClientHeight() - 1, true, hit);
  EXPECT_EQ(hit.HitNode, tree->GetLastNoInit());
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(tree->Handle(), SB_VERT, &si);
  EXPECT_GT(si.nMax, 0);
  EXPECT_GE(si.nPos, si.nMax - int(si.nPage) - 1);
  EXPECT_LE(si.nPos, si.nMax);
}

// ------------------------------------------------------------------ clicks

class ClickTest : public BlockTreeTest {
 protected:
  // Ten rows, multi-select; rows are 18 px, labels start at 22.
  TBlockTree* NewList() {
    TBlockTree* tree = NewBlockTree(300, 300);
    tree->SetOptions(tree->Options() | toMultiSelect);
    tree->SetRootNodeCount(10);
    Pump();
    return tree;
  }
  PVirtualNode Row(TBaseVirtualTree* tree, int i) {
    PVirtualNode n = tree->GetFirstNoInit();
    while (i--) n = n->NextSibling;
    return n;
  }
  void ClickAt(TBaseVirtualTree* tree, int x, int y, int button = 0,
               std::initializer_list<int> keys = {}) {
    for (int k : keys) hl().KeyDown(k);
    POINT p = OnScreen(tree, x, y);
    hl().Click(p.x, p.y, button);
    for (int k : keys) hl().KeyUp(k);
    Pump();
  }
  void ClickRow(TBaseVirtualTree* tree, int i,
                std::initializer_list<int> keys = {}) {
    ClickAt(tree, 30, i * 18 + 9, 0, keys);
  }
  static std::string Selection(TBaseVirtualTree* tree) {
    std::string s;
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
      s += tree->Selected(n) ? char('0' + n->Index) : '.';
    return s;
  }
};

TEST_F(ClickTest, ButtonsAndModifiersSelectAsOnADesktop) {
  TBlockTree* tree = NewList();
  struct Step {
    int row;
    std::initializer_list<int> keys;
    const char* selection;
    int focused;
  };
  const Step steps[] = {
      {3, {}, "...3......", 3},
      {5, {VK_CONTROL}, "...3.5....", 5},
      {3, {VK_CONTROL}, ".....5....", 3},
      {7, {VK_SHIFT}, "...34567..", 7},
      {9, {VK_CONTROL, VK_SHIFT}, "...3456789", 9},
      {1, {}, ".1........", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.selection);
    ClickRow(tree, s.row, s.keys);
    EXPECT_EQ(Selection(tree), s.selection);
    EXPECT_EQ(tree->FocusedNode(), Row(tree, s.focused));
  }
  // Empty space below the rows clears a multi-selection.
  ClickAt(tree, 30, 250);
  EXPECT_EQ(Selection(tree), "..........");
  // The right button selects only with toRightClickSelect.
  ClickAt(tree, 30, 2 * 18 + 9, 1);
  EXPECT_EQ(Selection(tree), "..........");
  tree->SetOptions(tree->Options() | toRightClickSelect);
  hl().Advance(1000);  // not a double click
  ClickAt(tree, 30, 2 * 18 + 9, 1);
  EXPECT_EQ(Selection(tree), "..2.......");
}

TEST_F(ClickTest, TheButtonTogglesWithoutTouchingFocusOrSelection) {
  TBlockTree* tree = NewList();
  ClickRow(tree, 0);
  PVirtualNode parent = Row(tree, 4);
  tree->SetChildCount(parent, 2);
  Pump();
  ClickAt(tree, 9, 4 * 18 + 9);  // the button, inside the indentation
  EXPECT_TRUE(tree->Expanded(parent));
  EXPECT_EQ(tree->FocusedNode(), Row(tree, 0));
  EXPECT_EQ(Selection(tree), "0.........");
  // A refused focus change leaves the focus.
  tree->OnFocusChanging = [](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                             TColumnIndex, TColumnIndex,
                             bool& allowed) { allowed = false; };
  ClickRow(tree, 2);
  EXPECT_EQ(tree->FocusedNode(), Row(tree, 0));
}

TEST_F(ClickTest, ASecondClickOnTheFocusedCaptionSchedulesTheEdit) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toEditable);
  tree->SetFocus();
  Pump();
  ClickRow(tree, 2);
  EXPECT_FALSE(tree->InState(tsEditPending));
  ASSERT_TRUE(tree->Focused());
  hl().Advance(1000);  // a second click, not a double click
  ClickRow(tree, 2);
  EXPECT_TRUE(tree->InState(tsEditPending));
  // A click elsewhere drops it.
  ClickRow(tree, 5);
  EXPECT_FALSE(tree->InState(tsEditPending));
}

TEST_F(ClickTest, ACheckBoxReleasedElsewhereKeepsItsState) {
  TBlockTree* tree = NewList();
  // The default check images are 16 pixels wide.
  tree->SetOptions(tree->Options() | toCheckSupport);
  PVirtualNode n = Row(tree, 2);
  n->CheckType = 1;
  int checked = 0;
  tree->OnChecked = [&](TBaseVirtualTree*, PVirtualNode) { ++checked; };
  // The box lies after the indentation and the margin: x 22..38.
  POINT p = OnScreen(tree, 24, 2 * 18 + 9);
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  Pump();
  EXPECT_EQ(n->CheckState, csUncheckedPressed);
  p = OnScreen(tree, 24, 6 * 18 + 9);
  hl().MouseMove(p.x, p.y);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(n->CheckState, csUncheckedNormal);
  EXPECT_EQ(checked, 0);
  ClickAt(tree, 24, 2 * 18 + 9);
  EXPECT_EQ(n->CheckState, csCheckedNormal);
  EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace qs
