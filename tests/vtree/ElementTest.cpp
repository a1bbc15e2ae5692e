// Pixels of a row's decorations: check images through the index table,
// buttons in their styles and fill modes, dotted and solid tree lines, bands,
// node images with overlays and blending, the border inside the bevel.
#include "BlockTree.h"

namespace qs {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

class ElementTest : public BlockTreeTest {
 protected:
  TBlockTree* NewTree() {
    TBlockTree* tree = NewBlockTree(300, 200);
    tree->SetColor(TColor(kWhite));
    return tree;
  }
  static COLORREF Rgb(TColor c) { return ColorToRGB(c); }
};

TEST(CheckImageIndexTest, TheTableAndWhatLiesOutsideIt) {
  struct Case {
    unsigned type, state;
    bool enabled, hot;
    int image;
  } cases[] = {
      {ctCheckBox, csUncheckedNormal, true, false, 9},
      {ctCheckBox, csUncheckedNormal, true, true, 10},
      {ctCheckBox, csUncheckedNormal, false, true, 12},
      {ctCheckBox, csCheckedNormal, false, false, 16},
      {ctTriStateCheckBox, csMixedPressed, true, false, 19},
      {ctRadioButton, csCheckedPressed, true, true, 7},
      {ctRadioButton, csMixedNormal, true, false, 17},
      {ctButton, csCheckedNormal, true, true, 22},
      {ctButton, csUncheckedPressed, false, false, 24},
      {ctNone, csCheckedNormal, true, false, -1},
      {5, csCheckedNormal, true, false, -1},
      {200, 0, true, false, -1},
      {ctCheckBox, 6, true, false, -1},
      {ctCheckBox, 255, false, true, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckImageIndex(c.type, c.state, c.enabled, c.hot), c.image)
        << c.type << "/" << c.state << "/" << c.enabled << c.hot;
}

TEST_F(ElementTest, CheckBoxesShowTheImageOfTheirStateAndNoneOutsideTheTable) {
  TBlockTree* tree = NewTree();
  tree->SetOptions(tree->Options() | toCheckSupport);
  tree->SetRootNodeCount(7);
  std::vector<PVirtualNode> rows;
  for (PVirtualNode n = tree->GetFirst(); n; n = n->NextSibling) {
    n->CheckType = ctCheckBox;
    n->CheckState = static_cast<uint8_t>(rows.size());
    rows.push_back(n);
  }
  rows[6]->CheckState = 9;  // not a state: drawn as nothing
  rows[5]->Set(vsDisabled);
  TCustomImageList* list = tree->CheckImages();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, tree->GetCheckImageListFor(ckLightCheck));
  Snapshot s(tree);
  // The box lies after the margin and one level: x 22, centred in the row.
  for (size_t i = 0; i < rows.size(); ++i) {
    int index = tree->GetCheckImage(rows[i]);
    TBitmap expect;
    expect.SetSize(16, 16);
    expect.Canvas()->Brush()->SetColor(TColor(kWhite));
    expect.Canvas()->FillRect(RECT{0, 0, 16, 16});
    if (index >= 0) list->Draw(expect.Canvas(), 0, 0, index);
    int top = static_cast<int>(i) * 18 + 1;
    int differing = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        differing +=
            s.At(22 + x, top + y) != GetPixel(expect.Canvas()->Handle(), x, y);
    EXPECT_EQ(differing, 0) << "row " << i << " image " << index;
  }
  EXPECT_EQ(tree->GetCheckImage(rows[5]), 20);  // disabled mixed pressed
  EXPECT_EQ(tree->GetCheckImage(rows[6]), -1);
  // Each state looks different from the unchecked box.
  for (int state : {2, 4})
    EXPECT_NE(tree->GetCheckImage(rows[state]), tree->GetCheckImage(rows[0]));
}

TEST_F(ElementTest, ButtonsByStyleAndFillMode) {
  TBlockTree* tree = NewTree();
  tree->SetOptions(tree->Options() & ~toShowTreeLines);
  tree->SetRootNodeCount(2);
  PVirtualNode collapsed = tree->GetFirst();
  PVirtualNode expanded = collapsed->NextSibling;
  tree->SetChildCount(collapsed, 1);
  tree->SetChildCount(expanded, 1);
  tree->SetExpanded(expanded, true);
  COLORREF ink = Rgb(tree->Font()->Color());
  COLORREF frame = Rgb(tree->Colors()->TreeLineColor());
  // A 9 x 9 box centred on the level's line: x 5..13, rows 5..13.
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(5, 5), frame);
    EXPECT_EQ(s.At(9, 9), ink);          // the bar
    EXPECT_EQ(s.At(9, 7), ink);          // collapsed: the plus
    EXPECT_EQ(s.At(9, 18 + 9), ink);     // expanded: the bar only
    EXPECT_EQ(s.At(9, 18 + 7), kWhite);  // filled with the tree's colour
    EXPECT_EQ(s.At(4, 9), kWhite);       // nothing left of the box
  }
  // The row background shows inside a transparent button.
  tree->SetOptions(tree->Options() | toFullRowSelect);
  tree->AddToSelection(collapsed);
  COLORREF selection = Rgb(tree->Colors()->UnfocusedSelectionColor());
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(7, 7), kWhite);
  }
  tree->SetButtonFillMode(fmTransparent);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(7, 7), selection);
    EXPECT_EQ(s.At(5, 5), frame);
  }
  tree->SetButtonStyle(bsTriangle);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(5 + 3, 5 + 4), RGB(0, 0, 0));  // pointing right
    EXPECT_EQ(s.At(5 + 7, 5 + 1), selection);
    EXPECT_EQ(s.At(5 + 4, 18 + 5 + 3), RGB(0, 0, 0));  // pointing down
    EXPECT_EQ(s.At(5 + 4, 18 + 5 + 7), kWhite);
  }
  // The fill follows a later change of the tree's colour.
  tree->SetButtonStyle(bsRectangle);
  tree->SetButtonFillMode(fmTreeColor);
  tree->SetColor(TColor(RGB(255, 255, 200)));
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(9, 18 + 7), RGB(255, 255, 200));
  }
}

TEST_F(ElementTest, DottedAndSolidTreeLines) {
  TBlockTree* tree = NewTree();
  tree->SetRootNodeCount(3);
  COLORREF line = Rgb(tree->Colors()->TreeLineColor());
  // Level line at x 9, the branch at the row's centre (9), dots where
  // x + y is even.
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(9, 1), kWhite);        // first row: nothing above
    EXPECT_EQ(s.At(9, 11), line);         // ... a line below
    EXPECT_EQ(s.At(11, 9), line);         // and the branch
    EXPECT_EQ(s.At(10, 9), kWhite);       // dotted
    EXPECT_EQ(s.At(9, 18 + 1), line);     // middle row: through
    EXPECT_EQ(s.At(9, 18 + 2), kWhite);   // dotted
    EXPECT_EQ(s.At(9, 36 + 1), line);     // last row: from the top
    EXPECT_EQ(s.At(9, 36 + 15), kWhite);  // ... to its centre only
  }
  tree->SetLineStyle(lsSolid);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(9, 18 + 2), line);
    EXPECT_EQ(s.At(10, 9), line);
    EXPECT_EQ(s.At(9, 36 + 15), kWhite);
  }
  // A custom pattern from the owner: every pixel of the pattern clear.
  static constexpr uint16_t kBlank[8] = {0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF};
  tree->OnGetLineStyle = [](TBaseVirtualTree*, const uint16_t*& bits) {
    bits = kBlank;
  };
  tree->SetLineStyle(lsCustomStyle);
  {
    Snapshot s(tree);
    EXPECT_FALSE(s.Any(RECT{0, 0, 18, 54}, line));
  }
}

TEST_F(ElementTest, BandsCloseWhereTheBranchEnds) {
  TBlockTree* tree = NewTree();
  tree->SetOptions(tree->Options() & ~toShowButtons);
  tree->SetLineMode(lmBands);
  tree->SetLineStyle(lsSolid);
  tree->SetRootNodeCount(1);
  PVirtualNode top = tree->GetFirst();
  tree->SetChildCount(top, 2);
  tree->SetExpanded(top, true);
  COLORREF grid = Rgb(tree->Colors()->GridLineColor());
  Snapshot s(tree);
  // The expanded node: band edges only.
  EXPECT_EQ(s.At(0, 5), grid);
  EXPECT_NE(s.At(5, 17), grid);
  // A middle child closes its own level's band, not its parent's (each
  // band one pixel shorter than the row).
  EXPECT_EQ(s.At(18, 18 + 5), grid);
  EXPECT_EQ(s.At(25, 18 + 17), grid);
  EXPECT_NE(s.At(5, 18 + 17), grid);
  // The collapsed last child closes both.
  EXPECT_EQ(s.At(25, 36 + 17), grid);
  EXPECT_EQ(s.At(5, 36 + 17), grid);
}

TEST_F(ElementTest, ImagesWithOverlaysAndBlending) {
  TBlockTree* tree = NewTree();
  tree->SetOptions(tree->Options() & ~(toShowTreeLines | toShowButtons));
  // Image 0 red, 1 a blue corner (an overlay), 20 a green corner.
  TBitmap strip;
  strip.SetSize(21 * 16, 16);
  TCanvas* c = strip.Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 21 * 16, 16});
  c->Brush()->SetColor(TColor(kRed));
  c->FillRect(RECT{0, 0, 16, 16});
  c->Brush()->SetColor(TColor(kBlue));
  c->FillRect(RECT{16, 0, 20, 4});
  c->Brush()->SetColor(TColor(kGreen));
  c->FillRect(RECT{20 * 16 + 12, 12, 21 * 16, 16});
  TImageList images(nullptr);
  images.AddMasked(&strip, clFuchsia);
  ImageList_SetOverlayImage(images.Handle(), 1, 4);
  tree->SetImages(&images);
  int overlay = 3;
  tree->OnGetImageIndex = [&](TBaseVirtualTree*, PVirtualNode, TVTImageKind k,
                              TColumnIndex, bool&, int& index) {
    index = k == ikOverlay ? overlay : 0;
  };
  tree->SetRootNodeCount(1);
  // The image after the margin and one level, centred: (22, 1).
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(22 + 1, 1 + 1), kBlue);  // overlay 3 = system overlay 4
    EXPECT_EQ(s.At(22 + 10, 1 + 10), kRed);
  }
  overlay = 20;  // past the fifteen: drawn from the list itself
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(22 + 13, 1 + 13), kGreen);
    EXPECT_EQ(s.At(22 + 1, 1 + 1), kRed);
  }
  overlay = -1;
  // A selected node's image is blended in a focused tree, unless the whole
  // row is selected.
  tree->SetFocus();
  Pump();
  ASSERT_TRUE(tree->Focused());
  tree->AddToSelection(tree->GetFirst());
  {
    Snapshot s(tree);
    EXPECT_NE(s.At(22 + 10, 1 + 10), kRed);
  }
  tree->SetOptions(tree->Options() | toFullRowSelect);
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(22 + 10, 1 + 10), kRed);
  }
  // A node cut to the clipboard is blended while the tree has the focus.
  tree->ClearSelection();
  tree->GetFirst()->Set(vsCutOrCopy);
  tree->DoStateChange({tsCutPending});
  {
    Snapshot s(tree);
    EXPECT_NE(s.At(22 + 10, 1 + 10), kRed);
  }
  tree->DoStateChange({}, {tsCutPending});
  tree->GetFirst()->Clear(vsCutOrCopy);
  tree->SetImages(nullptr);
}

TEST_F(ElementTest, CustomCheckImagesFallBackWhenTheirListGoes) {
  TBlockTree* tree = NewTree();
  auto* list = new TImageList(nullptr);
  tree->SetCheckImageKind(ckCustom);
  tree->SetCustomCheckImages(list);
  EXPECT_EQ(tree->CheckImages(), list);
  delete list;
  EXPECT_EQ(tree->CustomCheckImages(), nullptr);
  EXPECT_EQ(tree->CheckImageKind(), ckLightCheck);
  EXPECT_EQ(tree->CheckImages(), tree->GetCheckImageListFor(ckLightCheck));
  EXPECT_NE(tree->GetCheckImageListFor(ckSystem), nullptr);
  EXPECT_EQ(tree->GetCheckImageListFor(ckCustom), nullptr);
}

}  // namespace
}  // namespace qs
