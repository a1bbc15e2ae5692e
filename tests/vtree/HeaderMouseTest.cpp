// The header under the mouse: dragging a column to another place, width
// tracking on a divider, Escape while tracking, the double-click fit, hot
// tracking that ends when the pointer leaves, and the header's pixels.
#include "BlockTree.h"

namespace qs {
namespace {

class HeaderMouseTest : public BlockTreeTest {
 protected:
  // Three columns of 100 px under a visible header.
  TBlockTree* NewHeaderTree() {
    TBlockTree* tree = NewBlockTree(400, 300);
    AddColumns(tree, {100, 100, 100});
    TVTHeader* header = tree->Header();
    header->SetOptions(header->Options() | hoVisible | hoColumnResize | hoDrag |
                       hoHotTrack);
    for (int i = 0; i < 3; ++i)
      header->Columns()->Items(i)->SetText(i == 0   ? u"A"
                                           : i == 1 ? u"B"
                                                    : u"C");
    tree->SetRootNodeCount(5);
    Pump();
    return tree;
  }
  // A screen point in the header band (client x, 8 px above the client).
  POINT HeaderPoint(TBaseVirtualTree* tree, int x) {
    return OnScreen(tree, x, -8);
  }
  void MoveTo(TBaseVirtualTree* tree, int x) {
    POINT p = HeaderPoint(tree, x);
    hl().MouseMove(p.x, p.y);
    Pump();
  }
  static std::vector<int> Order(TBaseVirtualTree* tree) {
    auto o = tree->Header()->Columns()->PositionToIndex();
    return {o.begin(), o.end()};
  }
  // Counts the pixels of `color` in a header rectangle (client x range).
  static int HeaderPixels(TBaseVirtualTree* tree, int x1, int x2,
                          COLORREF color) {
    HDC dc = GetWindowDC(tree->Handle());
    RECT r = tree->Header()->HeaderRect();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left + x1; x < r.left + x2; ++x)
        if (GetPixel(dc, x, y) == color) ++n;
    ReleaseDC(tree->Handle(), dc);
    return n;
  }
};

TEST_F(HeaderMouseTest, DraggingAColumnBehindAnotherMovesItAndShowsTheMark) {
  TBlockTree* tree = NewHeaderTree();
  COLORREF mark = ColorToRGB(tree->Colors()->Get(kDropMarkColor));
  std::vector<std::pair<int, int>> dragged;
  int out = 0, clicks = 0;
  tree->OnHeaderDragged = [&](TVTHeader*, TColumnIndex c, int old) {
    dragged.push_back({c, old});
  };
  tree->OnHeaderDraggedOut = [&](TVTHeader*, TColumnIndex, POINT) { ++out; };
  tree->OnHeaderClick = [&](TVTHeader*, TColumnIndex, TMouseButton, TShiftState,
                            int, int) { ++clicks; };
  ASSERT_EQ(HeaderPixels(tree, 200, 300, mark), 0);
  MoveTo(tree, 50);
  hl().MouseDown();
  Pump();
  MoveTo(tree, 120);
  EXPECT_TRUE(tree->Header()->Dragging());
  MoveTo(tree, 280);  // the right half of column 2: drop after it
  EXPECT_EQ(tree->Header()->Columns()->DropTarget(), 2);
  EXPECT_GT(HeaderPixels(tree, 250, 300, mark), 10);
  EXPECT_EQ(HeaderPixels(tree, 200, 250, mark), 0);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(Order(tree), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(dragged, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(HeaderPixels(tree, 0, 300, mark), 0);
  EXPECT_EQ(tree->Header()->Columns()->Items(0)->Left(), 200);

  // A drop on the dragged column itself keeps the order.
  MoveTo(tree, 250);
  hl().MouseDown();
  MoveTo(tree, 240);
  MoveTo(tree, 230);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(Order(tree), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(out, 1);
  EXPECT_EQ(dragged.size(), 1u);

  // Escape ends a drag where it is: no move, no mark, the release is idle.
  tree->SetFocus();
  MoveTo(tree, 150);
  hl().MouseDown();
  MoveTo(tree, 60);
  ASSERT_TRUE(tree->Header()->Dragging());
  hl().KeyDown(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(tree->Header()->Dragging());
  EXPECT_EQ(HeaderPixels(tree, 0, 300, mark), 0);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(Order(tree), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(out, 1);
  EXPECT_EQ(dragged.size(), 1u);
}

TEST_F(HeaderMouseTest, WidthTrackingFollowsTheMouseAndEscapeKeepsTheWidth) {
  TBlockTree* tree = NewHeaderTree();
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  tree->SetFocus();  // Escape reaches the focused tree
  std::vector<int> resized;
  tree->OnColumnResize = [&](TVTHeader*, TColumnIndex c) {
    resized.push_back(c);
  };
  MoveTo(tree, 101);  // on column 0's right edge
  hl().MouseDown();
  Pump();
  MoveTo(tree, 140);
  EXPECT_EQ(columns->Items(0)->Width(), 140);
  EXPECT_EQ(columns->Items(1)->Left(), 140);
  MoveTo(tree, 130);
  EXPECT_EQ(columns->Items(0)->Width(), 130);
  EXPECT_EQ(resized, (std::vector<int>{0, 0}));
  // The button's edge moved: the header's dark edge line is at 129 now.
  COLORREF shadow = ColorToRGB(clBtnShadow);
  EXPECT_GT(HeaderPixels(tree, 127, 130, shadow), 5);
  hl().KeyDown(VK_ESCAPE);
  Pump();
  MoveTo(tree, 180);  // tracking has ended: nothing follows
  hl().MouseUp();
  Pump();
  EXPECT_EQ(columns->Items(0)->Width(), 130);
  EXPECT_EQ(columns->TrackIndex(), NoColumn);
  EXPECT_EQ(tree->Header()->States(), 0);
}

TEST_F(HeaderMouseTest, DoubleClickOnADividerFitsTheWidestCell) {
  TBlockTree* tree = NewHeaderTree();
  tree->SetRootNodeCount(1);
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap bmp;
  bmp.SetSize(16, 16);
  images.Add(&bmp, nullptr);
  tree->SetImages(&images);
  tree->OnGetImageIndex = [](TBaseVirtualTree*, PVirtualNode, TVTImageKind k,
                             TColumnIndex c, bool&, int& index) {
    if (k == ikNormal && c == 0) index = 0;
  };
  tree->ContentWidth = [](PVirtualNode, TColumnIndex) { return 40; };
  tree->Header()->SetOptions(tree->Header()->Options() | hoDblClickResize);
  ASSERT_EQ(tree->GetMaxColumnWidth(0), 18 + 4 + 18 + 40);
  std::vector<int> double_clicks;
  tree->OnHeaderDblClick = [&](TVTHeader*, TColumnIndex c, TMouseButton,
                               TShiftState, int,
                               int) { double_clicks.push_back(c); };
  POINT p = HeaderPoint(tree, 101);
  hl().Click(p.x, p.y);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(tree->Header()->Columns()->Items(0)->Width(), 80);
  EXPECT_TRUE(double_clicks.empty());
  // Away from a divider the double click is a click on the button.
  p = HeaderPoint(tree, 80 + 50);
  hl().Click(p.x, p.y);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(double_clicks, std::vector<int>{1});
  tree->SetImages(nullptr);
}

TEST_F(HeaderMouseTest, HotTrackingEndsWhenThePointerLeavesTheHeader) {
  TBlockTree* tree = NewHeaderTree();
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  tree->Colors()->Set(kHeaderHotColor, TColor(RGB(255, 0, 255)));
  // Pixels of the text in (about) the hot colour.
  auto hot_pixels = [&] {
    HDC dc = GetWindowDC(tree->Handle());
    RECT r = tree->Header()->HeaderRect();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left + 100; x < r.left + 200; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        if (GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) > 150) ++n;
      }
    ReleaseDC(tree->Handle(), dc);
    return n;
  };
  MoveTo(tree, 150);
  EXPECT_EQ(columns->HoverIndex(), 1);
  EXPECT_GT(hot_pixels(), 0);  // "B" in the hot colour
  POINT away = OnScreen(tree, 150, 100);
  hl().MouseMove(away.x, away.y);
  hl().Run(100);
  EXPECT_EQ(columns->HoverIndex(), NoColumn);
  EXPECT_EQ(hot_pixels(), 0);
}

// Each style paints its own button look; the last button of a bevelled
// auto-sized header has no right edge outside the thick style.
TEST_F(HeaderMouseTest, EveryStylePaintsItsButtons) {
  TBlockTree* tree = NewHeaderTree();
  TVTHeader* header = tree->Header();
  COLORREF face = ColorToRGB(header->Background());
  struct Case {
    TVTHeaderStyle style;
    COLORREF middle;  // inside the first button
  };
  const Case cases[] = {{hsThickButtons, face},
                        {hsFlatButtons, face},
                        {hsPlates, face},
                        {hsXPStyle, 0xDBEAEB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    header->SetStyle(c.style);
    Pump();
    HDC dc = GetWindowDC(tree->Handle());
    RECT r = header->HeaderRect();
    EXPECT_EQ(GetPixel(dc, r.left + 60, r.top + 3), c.middle);
    ReleaseDC(tree->Handle(), dc);
  }
  // Flat buttons: with a bevel and auto-resize the last edge goes.
  header->SetStyle(hsFlatButtons);
  Pump();
  header->SetOptions(header->Options() | hoAutoResize);
  tree->SetBevelKind(bkFlat);
  Pump();
  int last_right = header->Columns()->TotalWidth() - 1;
  HDC dc = GetWindowDC(tree->Handle());
  RECT r = header->HeaderRect();
  EXPECT_EQ(GetPixel(dc, r.left + last_right, r.top + 8), face);
  int first_right = header->Columns()->Items(0)->Width() - 1;
  EXPECT_NE(GetPixel(dc, r.left + first_right, r.top + 8), face);
  ReleaseDC(tree->Handle(), dc);
}

}  // namespace
}  // namespace qs
