// The tree's properties and what setting each does, and its state changes.
#include <vector>

#include "vtree/BlockTree.h"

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

}  // namespace
}  // namespace qs
