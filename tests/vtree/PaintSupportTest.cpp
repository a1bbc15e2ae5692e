// Row backgrounds and the selection's look: a tiled picture that scrolls
// with the rows, a static one fixed in the window, an empty picture, the
// blended selection (each channel by the blend formula), the rounded
// full-row selection, and a row left unerased.
#include "BlockTree.h"

namespace qs {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(220, 30, 30);
constexpr COLORREF kGreen = RGB(30, 200, 60);

class PaintSupportTest : public BlockTreeTest {
 protected:
  TBlockTree* NewList() {
    TBlockTree* tree = NewBlockTree(400, 300);
    tree->SetColor(TColor(kWhite));
    tree->SetOptions(tree->Options() & ~(toShowTreeLines | toShowButtons));
    tree->SetRootNodeCount(50);
    Pump();
    return tree;
  }
  // An 8 x 8 picture: rows 0 to 3 red, 4 to 7 green.
  static void SetStripes(TBaseVirtualTree* tree) {
    TBitmap stripes;
    stripes.SetSize(8, 8);
    TCanvas* c = stripes.Canvas();
    c->Brush()->SetColor(TColor(kRed));
    c->FillRect(RECT{0, 0, 8, 4});
    c->Brush()->SetColor(TColor(kGreen));
    c->FillRect(RECT{0, 4, 8, 8});
    tree->Background()->SetBitmap(&stripes);
  }
  static COLORREF Stripe(long long tree_y) {
    return ((tree_y % 8) + 8) % 8 < 4 ? kRed : kGreen;
  }
};

TEST_F(PaintSupportTest, ATiledBackgroundScrollsWithTheRows) {
  TBlockTree* tree = NewList();
  SetStripes(tree);
  tree->SetOptions(tree->Options() | toShowBackground);
  for (long long offset : {0LL, -18LL, -21LL}) {
    SCOPED_TRACE(offset);
    tree->SetOffsetY(offset);
    Snapshot s(tree);
    for (int y : {1, 5, 10, 37, 200})
      EXPECT_EQ(s.At(300, y), Stripe(y - offset)) << "y " << y;
    EXPECT_EQ(s.At(22 + 5, 9), kInk);  // content still on top
  }
  // Below the last row the tiles go on from the rows.
  tree->SetRootNodeCount(2);
  tree->SetOffsetY(0);
  Snapshot s(tree);
  for (int y : {37, 41, 150, s.Height() - 1})
    EXPECT_EQ(s.At(300, y), Stripe(y));
}

TEST_F(PaintSupportTest, AStaticBackgroundStaysInTheWindow) {
  TBlockTree* tree = NewList();
  SetStripes(tree);
  tree->SetOptions(tree->Options() | toShowBackground | toStaticBackground);
  tree->SetBackgroundOffsetX(100);
  tree->SetBackgroundOffsetY(40);
  for (long long offset : {0LL, -27LL}) {
    SCOPED_TRACE(offset);
    tree->SetOffsetY(offset);
    Snapshot s(tree);
    EXPECT_EQ(s.At(101, 41), kRed);
    EXPECT_EQ(s.At(107, 46), kGreen);
    EXPECT_EQ(s.At(99, 41), kWhite);
    EXPECT_EQ(s.At(108, 41), kWhite);
    EXPECT_EQ(s.At(101, 39), kWhite);
  }
  // Below the last row too.
  tree->SetRootNodeCount(1);
  tree->SetBackgroundOffsetY(100);
  Snapshot s(tree);
  EXPECT_EQ(s.At(101, 101), kRed);
  EXPECT_EQ(s.At(107, 106), kGreen);
  EXPECT_EQ(s.At(99, 101), kWhite);
}

TEST_F(PaintSupportTest, AnEmptyPictureIsNoBackground) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toShowBackground);
  TBitmap empty;
  tree->Background()->SetBitmap(&empty);
  Snapshot s(tree);
  EXPECT_EQ(s.At(300, 5), kWhite);
}

TEST_F(PaintSupportTest, ABlendedSelectionPixelFollowsTheFormula) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toUseBlendedSelection);
  tree->SetSelectionBlendFactor(100);
  tree->SetFocusedColumn(NoColumn);
  tree->AddToSelection(tree->GetFirst());
  COLORREF sel =
      ColorToRGB(tree->Focused() ? tree->Colors()->FocusedSelectionColor()
                                 : tree->Colors()->UnfocusedSelectionColor());
  auto blend = [](int d, int c) { return (d * (256 - 100) + c * 100) / 256; };
  COLORREF want = RGB(blend(255, GetRValue(sel)), blend(255, GetGValue(sel)),
                      blend(255, GetBValue(sel)));
  Snapshot s(tree);
  // Inside the caption box above the content block: the blended white.
  EXPECT_EQ(s.At(22 + 10, 0), want);
  EXPECT_EQ(s.At(22 + 10, 9), kInk);  // content painted over it
  EXPECT_EQ(s.At(22 + 40, 0), kWhite);
  EXPECT_EQ(s.At(22 + 10, 18), kWhite);  // the next row is not selected
}

TEST_F(PaintSupportTest, AFullRowSelectionHasRoundedCorners) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toFullRowSelect);
  tree->AddToSelection(tree->GetFirst()->NextSibling);  // row 1
  COLORREF sel =
      ColorToRGB(tree->Focused() ? tree->Colors()->FocusedSelectionColor()
                                 : tree->Colors()->UnfocusedSelectionColor());
  {
    Snapshot s(tree);
    EXPECT_NE(s.At(0, 18), kWhite);  // a square corner
    EXPECT_EQ(s.At(200, 27), sel);
  }
  tree->SetSelectionCurveRadius(10);
  Snapshot s(tree);
  EXPECT_EQ(s.At(0, 18), kWhite);  // the corner is cut
  EXPECT_EQ(s.At(200, 27), sel);
}

TEST_F(PaintSupportTest, ARowLeftUnerasedKeepsWhatTheRowBitmapHeld) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toFullRowSelect);
  tree->AddToSelection(tree->GetFirst());
  PVirtualNode second = tree->GetFirst()->NextSibling;
  tree->OnBeforeItemErase = [&](TBaseVirtualTree*, TCanvas*, PVirtualNode n,
                                const RECT&, TColor&, TItemEraseAction& a) {
    if (n == second) a = eaNone;
  };
  COLORREF sel =
      ColorToRGB(tree->Focused() ? tree->Colors()->FocusedSelectionColor()
                                 : tree->Colors()->UnfocusedSelectionColor());
  Snapshot s(tree);
  EXPECT_EQ(s.At(200, 9), sel);
  EXPECT_EQ(s.At(200, 18 + 9), sel);  // row 0's selection shows again
  EXPECT_EQ(s.At(200, 2 * 18 + 9), kWhite);
}

// WM_PRINTCLIENT paints the rows into the given DC, unless the window is
// hidden and the caller asked to check that.
TEST_F(PaintSupportTest, PrintClientPaintsTheRowsOfAShownWindowOnly) {
  TBlockTree* tree = NewList();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  auto print = [&](LPARAM flags) {
    RECT all{0, 0, 400, 300};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &all, red);
    DeleteObject(red);
    SendMessageW(tree->Handle(), WM_PRINTCLIENT, WPARAM(dc), flags);
    return GetPixel(dc, 22 + 5, 9);
  };
  EXPECT_EQ(print(PRF_CLIENT | PRF_CHECKVISIBLE), kInk);
  tree->SetVisible(false);
  EXPECT_EQ(print(PRF_CLIENT | PRF_CHECKVISIBLE), kRed);
  EXPECT_EQ(print(PRF_CLIENT), kInk);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
}  // namespace qs
