// A tree that reads right to left: its rows are mirrored (indentation,
// button and images at the right, the caption left of them), hits and
// rectangle selections find the content where it is painted, columns
// narrower than the window sit at its right edge, and the view starts at
// the content's right end.
#include "vtree/BlockTree.h"

namespace qs {
namespace {

constexpr int kRow = 18;
constexpr int kCaption = 30;

// Paints its block where the alignment puts it in the content rectangle.
class TAlignedBlockTree : public TBlockTree {
  QS_CLASS(TAlignedBlockTree, TBlockTree)
 public:
  using TBlockTree::TBlockTree;

 protected:
  void DoPaintNode(TVTPaintInfo& info) override {
    RECT r = info.ContentRect;
    if (info.Alignment == taRightJustify)
      r.left = r.right - kCaption;
    else
      r.right = r.left + kCaption;
    r.top += 2;
    r.bottom -= 2;
    info.Canvas->Brush()->SetStyle(bsSolid);
    info.Canvas->Brush()->SetColor(TColor(kInk));
    info.Canvas->FillRect(r);
  }
};

class RightToLeftTest : public BlockTreeTest {
 protected:
  // Rows of 18 px, right to left, captions right-justified (at the
  // leading edge); the first row has children.
  TAlignedBlockTree* NewTree(uint32_t rows = 20) {
    form_ = NewForm(400, 300);
    auto* tree = new TAlignedBlockTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 400, 300);
    tree->HandleNeeded();
    tree->SetBiDiMode(bdRightToLeft);
    tree->SetAlignment(taRightJustify);
    tree->SetOptions(tree->Options() | toMultiSelect | toShowRoot |
                     toShowButtons);
    tree->SetRootNodeCount(rows);
    tree->SetChildCount(tree->GetFirst(), 2);
    Pump();
    return tree;
  }
  // The caption's right edge: the client width less the indentation of a
  // top-level row and the margin.
  static int CaptionRight(TBaseVirtualTree* tree) {
    return tree->ClientWidth() - int(tree->Indent()) - tree->Margin();
  }
  void Move(TBaseVirtualTree* tree, int x, int y) {
    POINT p = OnScreen(tree, x, y);
    hl().MouseMove(p.x, p.y);
    Pump();
  }
  static std::vector<uint32_t> SelectedRows(TBaseVirtualTree* tree) {
    std::vector<uint32_t> rows;
    for (PVirtualNode n : tree->GetSortedSelection(false))
      rows.push_back(n->Index);
    return rows;
  }
  static int RowMiddle(int row) { return row * kRow + kRow / 2; }
  void Key(int vk, std::vector<int> modifiers = {}) {
    for (int m : modifiers) hl().KeyDown(m);
    hl().KeyDown(vk);
    hl().KeyUp(vk);
    for (int m : modifiers) hl().KeyUp(m);
    Pump();
  }
  static PVirtualNode Row(TBaseVirtualTree* tree, int i) {
    PVirtualNode n = tree->GetFirst();
    while (i-- > 0 && n) n = n->NextSibling;
    return n;
  }
};

TEST_F(RightToLeftTest, HitPositionsAreReadFromTheRightEdge) {
  TAlignedBlockTree* tree = NewTree();
  const int w = tree->ClientWidth(), indent = int(tree->Indent());
  const int caption_right = CaptionRight(tree);
  struct Case {
    int x;
    THitPositions want;
  } cases[] = {
      {w - 1, hpOnNode | hpOnButton},
      {w - indent, hpOnNode | hpOnButton},
      {caption_right, hpOnNode},  // the margin
      {caption_right - 1, hpOnNode | hpOnLabel},
      {caption_right - kCaption, hpOnNode | hpOnLabel},
      {caption_right - kCaption - 1, hpOnNode | hpOnItemLeft},
      {5, hpOnNode | hpOnItemLeft},
  };
  for (const Case& c : cases) {
    THitInfo hit;
    tree->GetHitTestInfoAt(c.x, RowMiddle(0), true, hit);
    EXPECT_EQ(hit.HitNode, tree->GetFirst()) << c.x;
    EXPECT_EQ(hit.HitPositions, c.want) << c.x;
  }
  // Row 1 has no children: its indentation is only indentation.
  THitInfo hit;
  tree->GetHitTestInfoAt(w - 3, RowMiddle(1), true, hit);
  EXPECT_EQ(hit.HitPositions, hpOnNode | hpOnIndent);
  // The display rectangle of the caption is where the hits find it.
  RECT text = tree->GetDisplayRect(tree->GetFirst(), NoColumn, true);
  EXPECT_EQ(text.left, caption_right - kCaption);
  EXPECT_EQ(text.right, caption_right);
}

TEST_F(RightToLeftTest, ARowIsPaintedMirrored) {
  TAlignedBlockTree* tree = NewTree();
  tree->SetOptions(tree->Options() & ~toShowTreeLines);
  Snapshot shot(tree);
  const int y = RowMiddle(1);
  const int caption_right = CaptionRight(tree);
  EXPECT_EQ(shot.At(caption_right - 1, y), kInk);
  EXPECT_EQ(shot.At(caption_right - kCaption, y), kInk);
  EXPECT_NE(shot.At(caption_right, y), kInk);
  EXPECT_NE(shot.At(caption_right - kCaption - 1, y), kInk);
  // Nothing at the left-to-right place of the content.
  EXPECT_FALSE(shot.Any(RECT{0, y - 4, 100, y + 4}, kInk));
  // Row 0's button lies in the rightmost level's indentation, centred.
  const int indent = int(tree->Indent());
  const int w = tree->ClientWidth();
  COLORREF background = shot.At(w / 2, y);
  EXPECT_TRUE(shot.Any(RECT{w - indent / 2 - 2, RowMiddle(0) - 2,
                            w - indent / 2 + 2, RowMiddle(0) + 2},
                       RGB(0, 0, 0)) ||
              shot.At(w - indent / 2, RowMiddle(0)) != background);
  EXPECT_EQ(shot.At(indent / 2, RowMiddle(0)), background);
}

TEST_F(RightToLeftTest, TheRectangleSelectsTheCaptionsItCovers) {
  TAlignedBlockTree* tree = NewTree();
  // A press on the empty left side, dragged into the captions of rows 0
  // to 3, then back out of them to the left.
  Move(tree, 20, RowMiddle(0));
  hl().MouseDown();
  Pump();
  ASSERT_TRUE(tree->InState(tsDrawSelPending));
  const int caption_right = CaptionRight(tree);
  Move(tree, caption_right - kCaption / 2, RowMiddle(3));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1, 2, 3}));
  Move(tree, caption_right - kCaption / 2, RowMiddle(1));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1}));
  Move(tree, caption_right - kCaption - 10, RowMiddle(1));
  EXPECT_TRUE(SelectedRows(tree).empty());
  hl().MouseUp();
  Pump();
  // A rectangle within the indentation only holds no caption.
  Move(tree, tree->ClientWidth() - 2, RowMiddle(5));
  hl().MouseDown();
  Pump();
  Move(tree, caption_right + 1, RowMiddle(8));
  EXPECT_TRUE(SelectedRows(tree).empty());
  hl().MouseUp();
  Pump();
  CheckModel(tree);
}

TEST_F(RightToLeftTest, NarrowColumnsSitAtTheRightEdge) {
  TAlignedBlockTree* tree = NewTree();
  AddColumns(tree, {100, 80});
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  Pump();
  const int w = tree->ClientWidth();
  EXPECT_EQ(tree->RightToLeftColumnShift(), w - 180);
  THitInfo hit;
  tree->GetHitTestInfoAt(10, RowMiddle(2), true, hit);
  EXPECT_EQ(hit.HitColumn, InvalidColumn);
  for (int x : {w - 179, w - 1}) {
    tree->GetHitTestInfoAt(x, RowMiddle(2), true, hit);
    ASSERT_GE(hit.HitColumn, 0) << x;
    int left, right;
    tree->Header()->Columns()->GetColumnBounds(hit.HitColumn, left, right);
    EXPECT_TRUE(x >= left && x < right) << x;
  }
}

TEST_F(RightToLeftTest, TheViewStartsAtTheContentsRightEnd) {
  TAlignedBlockTree* tree = NewTree();
  AddColumns(tree, {500, 300});
  Pump();
  const int cw = tree->ClientWidth();
  ASSERT_GT(tree->RangeX(), cw);
  EXPECT_EQ(tree->OffsetX(), 0);
  EXPECT_EQ(tree->EffectiveOffsetX(), tree->RangeX() - cw);
  EXPECT_EQ(tree->RightToLeftColumnShift(), 0);
  // The far end of OffsetX shows the content's left end.
  tree->SetOffsetX(cw - tree->RangeX());
  EXPECT_EQ(tree->EffectiveOffsetX(), 0);
  THitInfo hit;
  tree->GetHitTestInfoAt(5, RowMiddle(0), true, hit);
  int left, right;
  tree->Header()->Columns()->GetColumnBounds(hit.HitColumn, left, right);
  EXPECT_EQ(left, 0);
  // Back to left to right: the same offset counts from the left end.
  tree->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(tree->EffectiveOffsetX(), -tree->OffsetX());
}

TEST_F(RightToLeftTest, HomeAndEndSwapTheirRolesTheHorizontalJumpToo) {
  TAlignedBlockTree* tree = NewTree();
  AddColumns(tree, {500, 300});
  tree->SetFocus();
  Pump();
  const int cw = tree->ClientWidth();
  ASSERT_GT(tree->RangeX(), cw);
  Key(VK_HOME);
  EXPECT_EQ(tree->FocusedNode(), tree->GetLastVisible());
  Key(VK_END);
  EXPECT_EQ(tree->FocusedNode(), tree->GetFirstVisible());
  // Ctrl moves the view only: Home to the last row and the content's left
  // end, End back to the first row and the right end, where the view of a
  // right-to-left tree starts.
  Key(VK_HOME, {VK_CONTROL});
  EXPECT_EQ(tree->FocusedNode(), tree->GetFirstVisible());
  EXPECT_EQ(tree->EffectiveOffsetX(), 0);
  EXPECT_EQ(
      tree->GetDisplayRect(tree->GetLastVisible(), NoColumn, false).bottom,
      tree->ClientHeight());
  Key(VK_END, {VK_CONTROL});
  EXPECT_EQ(tree->OffsetX(), 0);
  EXPECT_EQ(tree->EffectiveOffsetX(), tree->RangeX() - cw);
  EXPECT_EQ(tree->OffsetY(), 0);
}

TEST_F(RightToLeftTest, ScrollingIntoViewBringsTheContentToTheRightEdge) {
  TAlignedBlockTree* tree = NewTree();
  // Without columns: a wide row makes the tree wider than the window.
  tree->ContentWidth = [](PVirtualNode n, TColumnIndex) {
    return n->Index == 9 ? 900 : kCaption;
  };
  tree->UpdateScrollBars(true);  // measures the rows shown
  const int cw = tree->ClientWidth();
  ASSERT_GT(tree->RangeX(), cw);
  PVirtualNode row5 = Row(tree, 5);
  tree->SetOffsetX(cw - tree->RangeX());  // the left end
  ASSERT_EQ(tree->EffectiveOffsetX(), 0);
  EXPECT_TRUE(tree->ScrollIntoView(row5, false, true));
  EXPECT_EQ(tree->GetDisplayRect(row5, NoColumn, true).right, cw);
  EXPECT_FALSE(tree->ScrollIntoView(row5, false, true));  // already there

  // With columns: the main column's right edge comes to the window's.
  tree->ContentWidth = nullptr;
  AddColumns(tree, {500, 300});
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  Pump();
  ASSERT_GT(tree->RangeX(), tree->ClientWidth());
  tree->SetOffsetX(tree->ClientWidth() - tree->RangeX());
  EXPECT_TRUE(tree->ScrollIntoView(row5, false, true));
  int left, right;
  tree->Header()->Columns()->GetColumnBounds(tree->Header()->MainColumn(), left,
                                             right);
  EXPECT_EQ(right, tree->ClientWidth());
  EXPECT_FALSE(tree->ScrollIntoView(row5, false, true));
}

TEST_F(RightToLeftTest, AColumnIsSizedAtItsLeftEdge) {
  TAlignedBlockTree* tree = NewTree();
  AddColumns(tree, {100, 80});
  TVTHeader* header = tree->Header();
  header->SetOptions(header->Options() | hoVisible | hoColumnResize);
  Pump();
  TVirtualTreeColumns* columns = header->Columns();
  const int w = tree->ClientWidth();
  // The column at the right end, and the one left of it.
  TVirtualTreeColumn* right_column =
      columns->Items(columns->PositionToIndex()[1]);
  TVirtualTreeColumn* left_column =
      columns->Items(columns->PositionToIndex()[0]);
  const int edge = right_column->GetAbsoluteLeft();
  ASSERT_EQ(edge + right_column->Width(), w);
  auto header_move = [&](int x) {
    POINT p = OnScreen(tree, x, -8);
    hl().MouseMove(p.x, p.y);
    Pump();
  };
  // Just right of the divider: the right column's left edge.
  header_move(edge + 1);
  hl().MouseDown();
  Pump();
  header_move(edge - 40);
  const int widened = right_column->Width();
  header_move(edge - 20);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(widened, right_column == columns->Items(0) ? 100 + 40 : 80 + 40);
  EXPECT_EQ(right_column->Width(), widened - 20);
  EXPECT_EQ(right_column->GetAbsoluteLeft() + right_column->Width(), w);
  EXPECT_EQ(left_column->GetAbsoluteLeft() + left_column->Width(),
            right_column->GetAbsoluteLeft());
  EXPECT_EQ(left_column->Width(), left_column == columns->Items(0) ? 100 : 80);
}

}  // namespace
}  // namespace qs
