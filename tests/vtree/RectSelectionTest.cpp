// Rectangle selection from a press beside the captions: the first
// rectangle's rows, shrinking, Ctrl flipping, auto scroll below the window
// on the virtual clock, and the release that ends it.
#include <random>

#include "BlockTree.h"

namespace qs {
namespace {

// Rows of 18 px; captions are 30 px blocks from x = 22 (margin and one
// level of indentation) to 52.
constexpr int kRow = 18;
constexpr int kCaption = 30;
constexpr int kBeside = 200;  // right of every caption

class RectSelectionTest : public BlockTreeTest {
 protected:
  TBlockTree* NewList(uint32_t rows = 50) {
    TBlockTree* tree = NewBlockTree(400, 300);
    tree->SetOptions(tree->Options() | toMultiSelect);
    tree->SetRootNodeCount(rows);
    Pump();
    return tree;
  }
  void Move(TBaseVirtualTree* tree, int x, int y) {
    POINT p = OnScreen(tree, x, y);
    hl().MouseMove(p.x, p.y);
    Pump();
  }
  void Press(TBaseVirtualTree* tree, int x, int y) {
    Move(tree, x, y);
    hl().MouseDown();
    Pump();
  }
  static std::vector<uint32_t> SelectedRows(TBaseVirtualTree* tree) {
    std::vector<uint32_t> rows;
    for (PVirtualNode n : tree->GetSortedSelection(false))
      rows.push_back(n->Index);
    return rows;
  }
  static int RowMiddle(int row) { return row * kRow + kRow / 2; }
};

TEST_F(RectSelectionTest,
       TheFirstRectangleSelectsItsRowsAndShrinkingUnselects) {
  TBlockTree* tree = NewList();
  int changes = 0;
  tree->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++changes; };
  bool framework_moves = false;
  tree->OnMouseMove = [&](TObject*, TShiftState, int, int) {
    framework_moves = true;
  };
  Press(tree, kBeside, RowMiddle(0));
  EXPECT_TRUE(tree->InState(tsDrawSelPending));
  framework_moves = false;
  // One move covering the captions of rows 0 to 3.
  Move(tree, 22 + kCaption / 2, RowMiddle(3));
  EXPECT_TRUE(tree->InState(tsDrawSelecting));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(framework_moves);
  Move(tree, 22 + kCaption / 2, RowMiddle(1));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1}));
  // Right of the captions the rectangle holds no caption box.
  Move(tree, 22 + kCaption + 20, RowMiddle(1));
  EXPECT_TRUE(SelectedRows(tree).empty());
  Move(tree, 10, RowMiddle(2));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1, 2}));
  hl().MouseUp();
  Pump();
  EXPECT_FALSE(tree->InState(tsDrawSelecting));
  EXPECT_FALSE(tree->InState(tsDrawSelPending));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_GT(changes, 0);
  CheckModel(tree);
}

TEST_F(RectSelectionTest, AMoveWithinTheDragThresholdStartsNothing) {
  TBlockTree* tree = NewList();
  tree->AddToSelection(tree->GetFirst()->NextSibling);
  Press(tree, kBeside, RowMiddle(5));  // clears: a press beside the captions
  Move(tree, kBeside - 2, RowMiddle(5) + 2);
  EXPECT_TRUE(tree->InState(tsDrawSelPending));
  EXPECT_FALSE(tree->InState(tsDrawSelecting));
  hl().MouseUp();
  Pump();
  EXPECT_FALSE(tree->InState(tsDrawSelPending));
}

TEST_F(RectSelectionTest, CtrlFlipsTheSweptRowsAndFlipsThemBackOnShrinking) {
  TBlockTree* tree = NewList();
  PVirtualNode row5 = tree->GetFirst();
  for (int i = 0; i < 5; ++i) row5 = row5->NextSibling;
  tree->AddToSelection(row5);
  hl().KeyDown(VK_CONTROL);
  Press(tree, kBeside, RowMiddle(4));
  Move(tree, 30, RowMiddle(6));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{4, 6}));
  // Shrinking off row 6 flips it back.
  Move(tree, 30, RowMiddle(5));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{4}));
  // A rectangle without height holds no row: 4 and 5 flip back too.
  Move(tree, 30, RowMiddle(4));
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{5}));
  hl().MouseUp();
  hl().KeyUp(VK_CONTROL);
  Pump();
  EXPECT_EQ(SelectedRows(tree), (std::vector<uint32_t>{5}));
  CheckModel(tree);
}

TEST_F(RectSelectionTest, BelowTheWindowTheTreeScrollsAfterTheDelay) {
  TBlockTree* tree = NewList(200);
  tree->SetOptions(tree->Options() | toAutoScroll);
  tree->SetAutoScrollDelay(300);
  tree->SetAutoScrollInterval(10);
  Press(tree, kBeside, RowMiddle(0));
  Move(tree, 30, RowMiddle(3));
  ASSERT_EQ(SelectedRows(tree).size(), 4u);
  int below = tree->ClientHeight() + 2;  // two pixels below the window
  Move(tree, 30, below);
  hl().Run(290);
  EXPECT_EQ(tree->OffsetY(), 0);
  hl().Run(20);
  // The first tick: one step of 20 px times the distance below.
  long long after_first = tree->OffsetY();
  EXPECT_LT(after_first, 0);
  EXPECT_EQ(after_first % 20, 0);
  hl().Run(100);
  EXPECT_LT(tree->OffsetY(), after_first);
  // The rectangle followed the pointer into the rows scrolled in.
  size_t rows_now = SelectedRows(tree).size();
  EXPECT_GT(rows_now, size_t(tree->ClientHeight() / kRow + 1));
  EXPECT_EQ(rows_now, size_t((below - tree->OffsetY() + kRow - 1) / kRow));
  hl().MouseUp();
  Pump();
  long long stopped = tree->OffsetY();
  hl().Run(100);
  EXPECT_EQ(tree->OffsetY(), stopped);
  EXPECT_FALSE(tree->InState(tsScrolling));
  CheckModel(tree);
}

// Random moves (often along one column, where only the bands between the
// old and the new tops and bottoms are examined) always leave exactly the
// rows whose caption box the rectangle covers selected.
TEST_F(RectSelectionTest, RandomMovesSelectExactlyTheCoveredRows) {
  TBlockTree* tree = NewList(40);
  std::mt19937 rng(7);
  Press(tree, kBeside, RowMiddle(6));
  Move(tree, 10, 250);  // far enough to start
  ASSERT_TRUE(tree->InState(tsDrawSelecting));
  int x = 10;
  for (int step = 0; step < 150; ++step) {
    if (rng() % 2) x = int(rng() % 380);
    int y = int(rng() % uint32_t(tree->ClientHeight()));
    Move(tree, x, y);
    int left = std::min(x, kBeside), right = std::max(x, kBeside);
    int top = std::min(y, RowMiddle(6)), bottom = std::max(y, RowMiddle(6));
    std::vector<uint32_t> want;
    bool area = left < right && top < bottom;
    for (uint32_t row = 0; row < 40; ++row) {
      int row_top = int(row) * kRow;
      if (area && right >= 22 && left <= 22 + kCaption && row_top < bottom &&
          row_top + kRow > top)
        want.push_back(row);
    }
    ASSERT_EQ(SelectedRows(tree), want)
        << "step " << step << " at " << x << ", " << y;
  }
  hl().MouseUp();
  Pump();
  CheckModel(tree);
}

}  // namespace
}  // namespace qs
