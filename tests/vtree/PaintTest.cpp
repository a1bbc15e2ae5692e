// Pixels of a three-column tree: row and selection colours, content kept
// inside its cell, fixed columns under horizontal scrolling, the header.
#include "BlockTree.h"

namespace qs {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(200, 230, 255);

class PaintTest : public BlockTreeTest {
 protected:
  // 50 rows of 18 px; columns 150 | 150 (its own colour) | 150.
  TBlockTree* NewGrid() {
    TBlockTree* tree = NewBlockTree(400, 300);
    tree->SetColor(TColor(kWhite));
    tree->SetOptions(tree->Options() & ~(toShowTreeLines | toShowButtons));
    AddColumns(tree, {150, 150, 150});
    tree->Header()->Columns()->Items(1)->SetColor(TColor(kBlue));
    tree->SetRootNodeCount(50);
    Pump();
    return tree;
  }
  COLORREF Selection(TBaseVirtualTree* tree) {
    return ColorToRGB(tree->Focused()
                          ? tree->Colors()->FocusedSelectionColor()
                          : tree->Colors()->UnfocusedSelectionColor());
  }
};

TEST_F(PaintTest, RowsCellsAndSelectionColours) {
  TBlockTree* tree = NewGrid();
  PVirtualNode third = tree->GetFirst()->NextSibling->NextSibling;
  tree->SetFocusedColumn(0);
  tree->AddToSelection(third);
  int mid = 2 * 18 + 9;  // middle of the third row
  // Content starts after the margin and one level of indentation.
  int text_left = 4 + 18;
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(text_left + 1, 9), kInk);     // first row's block
    EXPECT_EQ(s.At(text_left + 40, 9), kWhite);  // after it: tree colour
    EXPECT_EQ(s.At(150 + 100, 9), kBlue);        // column 1's colour
    EXPECT_EQ(s.At(150 + 4 + 1, 9), kInk);       // its block, no indent
    EXPECT_EQ(s.At(text_left + 1, mid - 8), Selection(tree));  // caption box
    EXPECT_EQ(s.At(text_left + 40, mid), kWhite);  // only the caption box
    EXPECT_EQ(s.At(150 + 100, mid), kBlue);        // other columns plain
    EXPECT_EQ(s.At(300 + 60, mid), kWhite);        // column 2
  }
  tree->SetOptions(tree->Options() | toFullRowSelect);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(text_left + 40, mid), Selection(tree));
    EXPECT_EQ(s.At(150 + 100, mid), Selection(tree));
    EXPECT_EQ(s.At(300 + 60, mid), Selection(tree));
    EXPECT_EQ(s.At(150 + 100, mid + 18), kBlue);  // the next row is not
  }
  tree->SetOptions(tree->Options() | toAlwaysHideSelection);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(150 + 100, mid), kBlue);
  }
}

TEST_F(PaintTest, ContentNeverLeavesItsCellAndRowsBelowTheLastAreBackground) {
  TBlockTree* tree = NewGrid();
  // Every block of column 1 is wider than the whole tree.
  tree->ContentWidth = [](PVirtualNode, TColumnIndex c) {
    return c == 1 ? 1000 : 30;
  };
  tree->SetRootNodeCount(3);
  Snapshot s(tree);
  // Column 2's own block is 30 wide: nothing of column 1's shows after it.
  RECT column2{300 + 4 + 30, 0, s.Width(), 3 * 18};
  EXPECT_FALSE(s.Any(column2, kInk));
  EXPECT_EQ(s.At(299, 9), kInk);
  EXPECT_EQ(s.At(300, 9), kWhite);
  // Below the last row each column keeps its colour.
  EXPECT_EQ(s.At(150 + 100, 3 * 18 + 20), kBlue);
  EXPECT_EQ(s.At(20, 3 * 18 + 20), kWhite);
}

TEST_F(PaintTest, AFixedColumnStaysWhileTheOthersScroll) {
  TBlockTree* tree = NewGrid();
  tree->Header()->Columns()->Items(0)->SetOptions(
      tree->Header()->Columns()->Items(0)->Options() | coFixed);
  tree->ContentWidth = [](PVirtualNode, TColumnIndex c) {
    return c == 1 ? 100 : 30;
  };
  Pump();
  int before_fixed, before_moving;
  {
    Snapshot s(tree);
    before_fixed = s.At(4 + 18 + 1, 9) == kInk;
    before_moving = s.At(150 + 4 + 60, 9) == kInk;
  }
  ASSERT_TRUE(before_fixed && before_moving);
  ASSERT_GT(tree->RangeX(), tree->ClientWidth());
  tree->SetOffsetX(-60);
  ASSERT_EQ(tree->OffsetX(), -60);
  Snapshot s(tree);
  EXPECT_EQ(s.At(4 + 18 + 1, 9), kInk);     // fixed: where it was
  EXPECT_EQ(s.At(150 + 4 + 1, 9), kInk);    // column 1 moved left by 60...
  EXPECT_EQ(s.At(150 + 4 + 60, 9), kBlue);  // ...its block ends 60 earlier
  // ...and what scrolled under the fixed column does not show there.
  EXPECT_EQ(s.At(150 - 10, 9), kWhite);
  int left, right;
  tree->Header()->Columns()->GetColumnBounds(1, left, right);
  EXPECT_EQ(left, 90);
  tree->Header()->Columns()->GetColumnBounds(0, left, right);
  EXPECT_EQ(left, 0);
}

TEST_F(PaintTest, OnlyTheVisibleRowsArePainted) {
  TBlockTree* tree = NewGrid();
  tree->SetRootNodeCount(100000);
  int asked = 0;
  tree->ContentWidth = [&](PVirtualNode, TColumnIndex) {
    ++asked;
    return 30;
  };
  tree->SetOffsetY(-18LL * 60000);
  Snapshot s(tree);
  int rows = tree->ClientHeight() / 18 + 2;
  EXPECT_LE(asked, rows * 3 * 2);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(s.At(4 + 18 + 1, 9), kInk);
}

TEST_F(PaintTest, HeaderButtonsAndTheSortGlyph) {
  TBlockTree* tree = NewGrid();
  TVTHeader* header = tree->Header();
  header->SetOptions(header->Options() | hoVisible | hoShowSortGlyphs);
  Pump();
  // Inside the client edge, below the header band, above the bar.
  EXPECT_EQ(tree->ClientHeight(), 300 - 2 * GetSystemMetrics(SM_CYEDGE) - 17 -
                                      GetSystemMetrics(SM_CYHSCROLL));
  header->SetSortColumn(1);
  header->Columns()->Items(1)->SetText(u"Title");
  Pump();
  HDC dc = GetWindowDC(tree->Handle());
  RECT r = header->HeaderRect();
  // Right of the text "Title" in column 1's button, where the glyph goes.
  auto glyph_pixels = [&] {
    int n = 0;
    for (int y = r.top + 3; y < r.bottom - 3; ++y)
      for (int x = r.left + 150 + 36; x < r.left + 150 + 60; ++x)
        if (GetPixel(dc, x, y) == ColorToRGB(clBtnShadow)) ++n;
    return n;
  };
  int with_glyph = glyph_pixels();
  header->SetSortDirection(sdDescending);
  Pump();
  int descending = glyph_pixels();
  header->SetSortColumn(NoColumn);
  Pump();
  int without = glyph_pixels();
  // The band runs on above the vertical scroll bar.
  COLORREF above_bar = GetPixel(
      dc, r.right + GetSystemMetrics(SM_CXVSCROLL) / 2, (r.top + r.bottom) / 2);
  ReleaseDC(tree->Handle(), dc);
  EXPECT_EQ(above_bar, ColorToRGB(header->Background()));
  EXPECT_GT(with_glyph, 10);
  EXPECT_GT(descending, 10);
  EXPECT_EQ(without, 0);
}

}  // namespace
}  // namespace qs
