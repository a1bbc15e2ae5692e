// The header's columns: positions and lefts, the indexes kept when a
// column goes, auto-size, and a click on a header button.
#include "BlockTree.h"

namespace qs {
namespace {

class HeaderTest : public BlockTreeTest {};

// Every column's Position is its place in PositionToIndex and its Left the
// sum of the visible widths before it.
void CheckPositions(TVirtualTreeColumns* columns) {
  auto order = columns->PositionToIndex();
  ASSERT_EQ(int(order.size()), columns->Count());
  int x = 0;
  std::vector<bool> seen(order.size());
  for (size_t p = 0; p < order.size(); ++p) {
    ASSERT_TRUE(columns->IsValidColumn(order[p]));
    ASSERT_FALSE(seen[size_t(order[p])]);
    seen[size_t(order[p])] = true;
    TVirtualTreeColumn* c = columns->Items(order[p]);
    EXPECT_EQ(c->Position(), p);
    EXPECT_EQ(c->Left(), x);
    if (c->Visible()) x += c->Width();
  }
}

TEST_F(HeaderTest, PositionsFollowMovesWidthsAndHiddenColumns) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {50, 60, 70, 80});
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  columns->Items(3)->SetPosition(0);
  EXPECT_EQ(std::vector<int>(columns->PositionToIndex().begin(),
                             columns->PositionToIndex().end()),
            (std::vector<int>{3, 0, 1, 2}));
  CheckPositions(columns);
  columns->Items(0)->SetWidth(5);  // below MinWidth 10
  EXPECT_EQ(columns->Items(0)->Width(), 10);
  columns->Items(1)->SetOptions(columns->Items(1)->Options() & ~coVisible);
  CheckPositions(columns);
  EXPECT_EQ(columns->TotalWidth(), 80 + 10 + 70);
  EXPECT_EQ(columns->ColumnFromPosition(POINT{85, 5}), 0);
  EXPECT_EQ(columns->ColumnFromPosition(POINT{95, 5}), 2);
  EXPECT_EQ(columns->ColumnFromPosition(POINT{500, 5}), InvalidColumn);
  EXPECT_EQ(columns->GetNextVisibleColumn(0), 2);
  delete columns->Items(3);
  CheckPositions(columns);
}

// One row per deletion: where the kept indexes point afterwards.
TEST_F(HeaderTest, IndexesKeptOutsideTheColumnsFollowADeletion) {
  struct Case {
    int count, main, sort, focused, autosize, deleted;
    int want_main, want_sort, want_focused, want_autosize;
  };
  const Case cases[] = {
      // left of all of them: each moves down by one
      {4, 2, 3, 2, 3, 0, 1, 2, 1, 2},
      // at them: main and focus to column 0, the rest to -1
      {4, 2, 2, 2, 2, 2, 0, -1, 0, -1},
      // right of them: nothing moves
      {4, 1, 1, 1, 1, 3, 1, 1, 1, 1},
      // deleting column 0 while it is main: the old column 1 becomes 0
      {3, 0, 0, 0, 0, 0, 0, -1, 0, -1},
      // the last column of two, being main
      {2, 1, 1, 1, 1, 1, 0, -1, 0, -1},
      // the only column: no main column any more
      {1, 0, 0, 0, 0, 0, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "count " << c.count << " delete " << c.deleted);
    TBlockTree* tree = NewBlockTree();
    tree->SetOptions(tree->Options() | toExtendedFocus);
    for (int i = 0; i < c.count; ++i) tree->Header()->Columns()->Add();
    TVTHeader* header = tree->Header();
    header->SetMainColumn(c.main);
    header->SetSortColumn(c.sort);
    header->SetAutoSizeIndex(c.autosize);
    tree->SetFocusedColumn(c.focused);
    ASSERT_EQ(tree->FocusedColumn(), c.focused);
    delete header->Columns()->Items(c.deleted);
    EXPECT_EQ(header->MainColumn(), c.want_main);
    EXPECT_EQ(header->SortColumn(), c.want_sort);
    EXPECT_EQ(tree->FocusedColumn(), c.want_focused);
    EXPECT_EQ(header->AutoSizeIndex(), c.want_autosize);
    CheckPositions(header->Columns());
    int left, right;
    // A stale index never reads a dead column.
    header->Columns()->GetColumnBounds(c.count - 1, left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, tree->ClientWidth());
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(HeaderTest, ClearResetsEveryKeptIndexAndNoColumnsMeansTheWholeRow) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {50, 60, 70});
  tree->Header()->SetSortColumn(2);
  tree->SetFocusedColumn(1);
  tree->Header()->Columns()->Clear();
  EXPECT_EQ(tree->FocusedColumn(), NoColumn);
  EXPECT_EQ(tree->Header()->MainColumn(), NoColumn);
  EXPECT_EQ(tree->Header()->SortColumn(), NoColumn);
  int left, right;
  tree->Header()->Columns()->GetColumnBounds(NoColumn, left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, tree->ClientWidth());
  tree->Header()->Columns()->AdjustAutoSize(InvalidColumn);  // nothing
}

TEST_F(HeaderTest, TheAutoSizeColumnTakesTheRestOfTheClientWidth) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {50, 60, 70});
  TVTHeader* header = tree->Header();
  header->SetAutoSizeIndex(1);
  header->SetOptions(header->Options() | hoAutoResize);
  TVirtualTreeColumns* columns = header->Columns();
  EXPECT_EQ(columns->Items(1)->Width(), tree->ClientWidth() - 50 - 70);
  columns->Items(1)->SetWidth(20);  // ignored
  EXPECT_EQ(columns->Items(1)->Width(), tree->ClientWidth() - 50 - 70);
  columns->Items(1)->SetMaxWidth(100);
  EXPECT_EQ(columns->Items(1)->Width(), 100);
  columns->Items(0)->SetWidth(80);
  EXPECT_EQ(columns->TotalWidth(), 80 + 100 + 70);
}

TEST_F(HeaderTest, AClickOnAClickableButtonReportsItsColumn) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {100, 100, 100});
  TVTHeader* header = tree->Header();
  header->SetOptions(header->Options() | hoVisible);
  TVirtualTreeColumn* locked = header->Columns()->Items(2);
  locked->SetOptions(locked->Options() & ~coAllowClick);
  Pump();
  std::vector<int> clicks;
  tree->OnHeaderClick = [&](TVTHeader*, TColumnIndex c, TMouseButton,
                            TShiftState, int, int) { clicks.push_back(c); };
  auto header_point = [&](int x) { return OnScreen(tree, x, -8); };
  POINT p = header_point(150);
  hl().Click(p.x, p.y);
  Pump();
  p = header_point(250);  // no coAllowClick
  hl().Click(p.x, p.y);
  Pump();
  // Pressed on column 0, released on column 1: no click.
  p = header_point(50);
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  p = header_point(150);
  hl().MouseMove(p.x, p.y);
  hl().MouseUp();
  Pump();
  EXPECT_EQ(clicks, std::vector<int>{1});
  EXPECT_EQ(tree->TopNode(), nullptr);  // nothing happened to the rows
}

}  // namespace
}  // namespace qs
