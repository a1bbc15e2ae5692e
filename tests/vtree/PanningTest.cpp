// Wheel panning with the middle button, driven by scripted input and the
// virtual clock: the speed rule, the edges, the two modes and how each ends.
#include "platform/core/Module.h"
#include "BlockTree.h"

namespace qs {
namespace {

constexpr int kMiddle = 2;

class PanningTest : public BlockTreeTest {
 protected:
  // 300 x 200 with 100 rows: it scrolls vertically only.
  TBlockTree* NewPanTree(int rows = 100) {
    TBlockTree* tree = NewBlockTree(300, 200);
    tree->SetRootNodeCount(rows);
    Pump();
    return tree;
  }
  void MoveTo(TBlockTree* tree, int x, int y) {
    POINT p = OnScreen(tree, x, y);
    hl().MouseMove(p.x, p.y);
    Pump();
  }
  void Press(TBlockTree* tree, int x, int y, int button = kMiddle) {
    MoveTo(tree, x, y);
    hl().MouseDown(button);
    Pump();
  }
  void Release(int button = kMiddle) {
    hl().MouseUp(button);
    Pump();
  }
  // Lets `ticks` periods of the 20 ms timer pass.
  void Ticks(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      hl().Advance(20);
      Pump();
    }
  }
  static HCURSOR Named(const char* name) {
    return LoadCursorA(ProgramInstance(), name);
  }
  static HWND Marker() { return FindWindowW(u"VTPanningWindow", nullptr); }
  static bool Panning(TBaseVirtualTree* tree) {
    return tree->InState(tsWheelPanning) || tree->InState(tsWheelScrolling);
  }
};

TEST_F(PanningTest, HeldAndMovedItScrollsByTheDistanceUntilTheRelease) {
  TBlockTree* tree = NewPanTree();
  Press(tree, 150, 100);
  EXPECT_TRUE(tree->InState(tsWheelPanning));
  EXPECT_TRUE(tree->InState(tsWheelScrolling));
  HWND marker = Marker();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(IsWindowVisible(marker));
  EXPECT_EQ(GetCapture(), tree->Handle());
  RECT mr;
  GetWindowRect(marker, &mr);
  POINT anchor = OnScreen(tree, 150, 100);
  EXPECT_EQ(mr.left, anchor.x - 16);
  EXPECT_EQ(mr.top, anchor.y - 16);
  // Shaped after its picture: the transparent corners are cut away.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(marker, shape), ERROR);
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  EXPECT_TRUE(PtInRegion(shape, 16, 16));
  DeleteObject(shape);
  // Within the dead zone nothing moves.
  MoveTo(tree, 153, 104);
  EXPECT_EQ(GetCursor(), Named("VT_MOVENS"));
  Ticks(3);
  EXPECT_EQ(tree->OffsetY(), 0);
  // 20 pixels below the anchor: 12 pixels per 20 ms.
  MoveTo(tree, 150, 120);
  EXPECT_FALSE(tree->InState(tsWheelScrolling));  // it is panning now
  EXPECT_EQ(GetCursor(), Named("VT_MOVES"));
  Ticks(5);
  EXPECT_EQ(tree->OffsetY(), -60);
  // Above the anchor it goes back up.
  MoveTo(tree, 150, 70);
  EXPECT_EQ(GetCursor(), Named("VT_MOVEN"));
  Ticks(2);
  EXPECT_EQ(tree->OffsetY(), -16);
  Release();
  EXPECT_FALSE(Panning(tree));
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_NE(GetCapture(), tree->Handle());
  Ticks(3);
  EXPECT_EQ(tree->OffsetY(), -16);
}

TEST_F(PanningTest, ReleasedWithoutMovingItScrollsOnUntilTheNextClick) {
  TBlockTree* tree = NewPanTree();
  Press(tree, 150, 100);
  Release();
  EXPECT_FALSE(tree->InState(tsWheelPanning));
  EXPECT_TRUE(tree->InState(tsWheelScrolling));
  EXPECT_NE(Marker(), nullptr);
  MoveTo(tree, 150, 150);  // 42 pixels per tick
  Ticks(2);
  EXPECT_EQ(tree->OffsetY(), -84);
  // At the bottom edge the scrolling stops; the marker stays.
  Ticks(100);
  EXPECT_EQ(tree->OffsetY(), -(tree->RangeY() - tree->ClientHeight()));
  EXPECT_NE(Marker(), nullptr);
  // A left click ends it and selects nothing.
  Press(tree, 150, 150, 0);
  Release(0);
  EXPECT_FALSE(Panning(tree));
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_EQ(tree->SelectedCount(), 0u);
  EXPECT_EQ(tree->FocusedNode(), nullptr);
}

TEST_F(PanningTest, OnlyTheAxesThatScrollAndNoneForATreeThatFits) {
  TBlockTree* tree = NewPanTree(3);
  AddColumns(tree, {300, 300});
  Pump();
  ASSERT_LT(tree->ClientWidth(), tree->RangeX());
  ASSERT_GE(tree->ClientHeight(), tree->RangeY());
  Press(tree, 100, 30);
  ASSERT_TRUE(Panning(tree));
  MoveTo(tree, 100, 31);
  EXPECT_EQ(GetCursor(), Named("VT_MOVEEW"));
  MoveTo(tree, 130, 60);  // down and right: only east
  EXPECT_EQ(GetCursor(), Named("VT_MOVEE"));
  Ticks(2);
  EXPECT_EQ(tree->OffsetX(), -44);
  EXPECT_EQ(tree->OffsetY(), 0);
  Release();
  // A middle click on a tree that fits starts nothing.
  tree->Header()->Columns()->Items(0)->SetWidth(100);
  tree->Header()->Columns()->Items(1)->SetWidth(10);
  Pump();
  ASSERT_GE(tree->ClientWidth(), tree->RangeX());
  Press(tree, 100, 30);
  EXPECT_FALSE(Panning(tree));
  EXPECT_EQ(Marker(), nullptr);
  Release();
}

TEST_F(PanningTest, DestroyingThePanningTreeTakesTheMarkerWithIt) {
  TBlockTree* tree = NewPanTree();
  Press(tree, 150, 100);
  ASSERT_NE(Marker(), nullptr);
  delete tree;
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  Ticks(2);
}

}  // namespace
}  // namespace qs
