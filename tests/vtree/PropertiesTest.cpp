// The tree's properties and what setting each does, and its state changes.
#include <vector>

#include "BlockTree.h"

namespace qs {
namespace {

class PropertiesTest : public BlockTreeTest {};

TEST_F(PropertiesTest, StateChangesAreReportedOnlyWhenTheyChangeSomething) {
  TBlockTree* tree = NewBlockTree();
  struct Call {
    TVirtualTreeStates enter, leave;
  };
  std::vector<Call> calls;
  tree->OnStateChange = [&](TBaseVirtualTree*, const TVirtualTreeStates& enter,
                            const TVirtualTreeStates& leave) {
    calls.push_back({enter, leave});
    // Told before the change is made.
    EXPECT_FALSE(tree->InState(tsCutPending) && enter.Contains(tsCutPending));
  };
  tree->DoStateChange({tsCutPending});
  tree->DoStateChange({tsCutPending});       // already in it
  tree->DoStateChange({}, {tsCopyPending});  // not in it
  tree->DoStateChange({tsCutPending}, {tsCopyPending});
  tree->DoStateChange({tsCopyPending}, {tsCutPending});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].enter, TVirtualTreeStates{tsCutPending});
  EXPECT_TRUE(calls[0].leave.Empty());
  EXPECT_EQ(calls[1].enter, TVirtualTreeStates{tsCopyPending});
  EXPECT_EQ(calls[1].leave, TVirtualTreeStates{tsCutPending});
  EXPECT_TRUE(tree->InState(tsCopyPending));
  EXPECT_FALSE(tree->InState(tsCutPending));
  EXPECT_TRUE(tree->TreeStates().Contains(tsCopyPending));
  tree->DoStateChange({}, {tsCopyPending});
  tree->OnStateChange = nullptr;  // `calls` goes before the tree
}

TEST_F(PropertiesTest, ATreeIsATabStopTabLeavesAndShiftTabComesBack) {
  TBlockTree* tree = NewBlockTree();
  tree->SetBounds(0, 0, 200, 200);
  EXPECT_TRUE(tree->TabStop());
  auto* other = new TBlockTree(form_);
  other->SetParent(form_);
  other->SetBounds(200, 0, 200, 200);
  tree->SetFocus();
  for (int round = 0; round < 2; ++round) {
    hl().KeyDown(VK_TAB, u"\t");
    hl().KeyUp(VK_TAB);
    Pump();
    EXPECT_TRUE(other->Focused());
    hl().KeyDown(VK_SHIFT);
    hl().KeyDown(VK_TAB, u"\t");
    hl().KeyUp(VK_TAB);
    hl().KeyUp(VK_SHIFT);
    Pump();
    EXPECT_TRUE(tree->Focused());
  }
}

TEST_F(PropertiesTest, ScrollBarsShowOnlyTheAllowedBarsAndReportChanges) {
  TBlockTree* tree = NewBlockTree(200, 100);
  std::vector<std::pair<int, bool>> shown;
  tree->OnShowScrollbar = [&](TBaseVirtualTree*, int bar, bool show) {
    shown.push_back({bar, show});
  };
  AddColumns(tree, {150, 150});  // wider than the client area
  tree->SetRootNodeCount(50);    // taller
  auto bars = [&] {
    DWORD style = GetWindowLongW(tree->Handle(), GWL_STYLE);
    return std::pair{(style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0};
  };
  EXPECT_EQ(bars(), std::pair(true, true));
  struct Case {
    TScrollStyle style;
    bool horizontal, vertical;
  } cases[] = {{ssNone, false, false},
               {ssHorizontal, true, false},
               {ssVertical, false, true},
               {ssBoth, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND before = tree->Handle();
    tree->ScrollBarOptions()->SetScrollBars(c.style);
    EXPECT_NE(tree->Handle(), before);  // made again
    EXPECT_EQ(bars(), std::pair(c.horizontal, c.vertical));
    // The ranges stay: the tree still scrolls by the keyboard or the wheel.
    tree->SetOffsetY(-100);
    EXPECT_EQ(tree->OffsetY(), -100);
    tree->SetOffsetY(0);
  }
  // Bars that come and go are reported, once each.
  shown.clear();
  tree->SetRootNodeCount(2);
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{SB_VERT, false}}));
  tree->SetRootNodeCount(50);
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{SB_VERT, false},
                                                      {SB_VERT, true}}));
  // An always visible bar stays, disabled, with nothing to scroll.
  tree->SetRootNodeCount(2);
  tree->ScrollBarOptions()->SetAlwaysVisible(true);
  EXPECT_TRUE(bars().second);
  EXPECT_EQ(tree->ClientWidth(), 200 - 2 * GetSystemMetrics(SM_CXEDGE) -
                                     GetSystemMetrics(SM_CXVSCROLL));
  tree->OnShowScrollbar = nullptr;
}

TEST_F(PropertiesTest, ArrowStepsScrollByTheIncrements) {
  TBlockTree* tree = NewBlockTree(200, 100);
  AddColumns(tree, {150, 150});
  tree->SetRootNodeCount(50);
  TScrollBarOptions* options = tree->ScrollBarOptions();
  options->SetVerticalIncrement(7);
  options->SetHorizontalIncrement(0);  // at least 1
  EXPECT_EQ(options->HorizontalIncrement(), 1);
  options->SetHorizontalIncrement(50000);  // at most 10000
  EXPECT_EQ(options->HorizontalIncrement(), 10000);
  options->SetHorizontalIncrement(11);
  tree->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(tree->OffsetY(), -7);
  tree->Perform(WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(tree->OffsetX(), -11);
  // Flat styles are not supported: reported, and kept.
  options->SetScrollBarStyle(sbmFlat);
  EXPECT_EQ(tree->LastAssertion(),
            "Flat scrollbars styles are disabled. Enable UseFlatScrollbars in "
            "VTConfig.inc forflat scrollbar support.");
  EXPECT_EQ(options->ScrollBarStyle(), sbmFlat);
  // Assign copies all five.
  auto* other = new TBlockTree(form_);
  other->ScrollBarOptions()->Assign(options);
  EXPECT_EQ(other->ScrollBarOptions()->VerticalIncrement(), 7);
  EXPECT_EQ(other->ScrollBarOptions()->HorizontalIncrement(), 11);
  EXPECT_EQ(other->ScrollBarOptions()->ScrollBarStyle(), sbmFlat);
  options->SetScrollBars(ssVertical);
  options->SetAlwaysVisible(true);
  other->Assign(tree);
  EXPECT_EQ(other->ScrollBarOptions()->ScrollBars(), ssVertical);
  EXPECT_TRUE(other->ScrollBarOptions()->AlwaysVisible());
}

// The button of a row's node shows where NodeAlignment and the node's
// Align put the row's decorations.
TEST_F(PropertiesTest, NodeAlignmentPlacesTheButton) {
  TBlockTree* tree = NewBlockTree(200, 100);
  tree->SetOptions(tree->Options() & ~toShowTreeLines);
  tree->SetRootNodeCount(1);
  PVirtualNode node = tree->GetFirst();
  tree->SetChildCount(node, 1);
  tree->SetNodeHeight(node, 40);
  // The button's rows in the column through its middle (indent 18: x 9).
  auto button_rows = [&] {
    Snapshot s(tree);
    COLORREF back = s.At(1, 1);
    int first = -1, last = -1;
    for (int y = 0; y < 40; ++y)
      if (s.At(9, y) != back) {
        if (first < 0) first = y;
        last = y;
      }
    return std::pair{first, last};
  };
  struct Case {
    TVTNodeAlignment alignment;
    uint8_t align;
    int top;
  } cases[] = {
      {naFromTop, 10, 6},        // centre 10
      {naFromBottom, 10, 26},    // centre 40 - 10
      {naProportional, 50, 16},  // (40 - 9) * 50% + 4 = centre 20
      {naProportional, 0, 0},    // centre 4, on the button's own height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alignment << " " << int(c.align));
    tree->SetNodeAlignment(c.alignment);
    node->Align = c.align;
    EXPECT_EQ(button_rows(), std::pair(c.top, c.top + 8));
  }
  auto* other = new TBlockTree(form_);
  other->Assign(tree);
  EXPECT_EQ(other->NodeAlignment(), naProportional);
}

TEST_F(PropertiesTest, TheCursorOverTheRows) {
  TBlockTree* tree = NewBlockTree(200, 100);
  tree->SetRootNodeCount(3);
  tree->SetOptions(tree->Options() | toFullRowSelect);
  tree->SetCursor(crCross);
  auto cursor_at = [&](int y) {
    tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(100, y));
    tree->Perform(WM_SETCURSOR, WPARAM(tree->Handle()),
                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  const HCURSOR cross = Screen->Cursors(crCross);
  const HCURSOR hand = Screen->Cursors(crHandPoint);
  // Without hot tracking, or without a hot cursor, the control's cursor.
  tree->SetHotCursor(crHandPoint);
  EXPECT_EQ(cursor_at(5), cross);
  tree->SetOptions(tree->Options() | toHotTrack);
  EXPECT_EQ(cursor_at(5), hand);    // over a row: the hot cursor
  EXPECT_EQ(cursor_at(90), cross);  // below the rows: no hot node
  tree->SetHotCursor(crDefault);
  EXPECT_EQ(cursor_at(5), cross);
  // The owner has the last word.
  tree->OnGetCursor = [](TBaseVirtualTree*, TCursor& cursor) {
    if (cursor == crCross) cursor = crIBeam;
  };
  EXPECT_EQ(cursor_at(5), Screen->Cursors(crIBeam));
  // Under a global cursor of the screen the tree sets none of its own.
  Screen->SetCursor(crHourGlass);
  EXPECT_NE(cursor_at(5), Screen->Cursors(crIBeam));
  Screen->SetCursor(crDefault);
  tree->SetAccessibleName("书单");
  EXPECT_EQ(tree->AccessibleName(), "书单");
}

}  // namespace
}  // namespace qs
