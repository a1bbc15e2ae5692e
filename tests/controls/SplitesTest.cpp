// The arrow splitter's grip texture and mark on a small surface.
#include "ControlsTestSupport.h"
#include "controls/Splites.h"

namespace qs {
namespace {

using SplitesTest = FrameworkTest;

TEST_F(SplitesTest, GripTextureAndMarkPointingBothWays) {
  TForm* form = NewForm(100, 60);
  auto* bar = new TSplites(form);
  bar->SetParent(form);
  EXPECT_EQ(bar->Width(), 10);
  bar->SetColor(clBtnFace);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF white = RGB(255, 255, 255), grey = RGB(128, 128, 128),
                 black = RGB(0, 0, 0);
  Surface32 s(10, 60);
  s.Paint(bar);
  // The dotted grip, repeating every 4 pixels.
  EXPECT_EQ(s.At(0, 0), white);
  EXPECT_EQ(s.At(1, 1), grey);
  EXPECT_EQ(s.At(2, 2), white);
  EXPECT_EQ(s.At(3, 3), grey);
  EXPECT_EQ(s.At(1, 0), face);
  EXPECT_EQ(s.At(4, 4), white);
  EXPECT_EQ(s.At(9, 9), grey);
  // The centred mark, 5 x 24 at (2, 18), on a strip of plain colour.
  RECT mark = bar->ArrowRect();
  EXPECT_EQ(mark.left, 2);
  EXPECT_EQ(mark.top, 18);
  EXPECT_EQ(s.At(0, 20), face);
  EXPECT_EQ(s.At(9, 20), face);
  // The first triangle points left (apex at the mark's left), the second
  // right; each is white above and black below.
  EXPECT_EQ(s.At(2, 24), white);
  EXPECT_EQ(s.At(3, 23), white);
  EXPECT_EQ(s.At(3, 24), grey);
  EXPECT_EQ(s.At(3, 25), black);
  EXPECT_EQ(s.At(6, 35), white);
  EXPECT_EQ(s.At(4, 35), grey);
  EXPECT_EQ(s.At(4, 37), black);
  EXPECT_EQ(s.At(2, 35), face);

  // At the start of a top-aligned bar the mark lies along it.
  bar->SetAlign(alTop);
  bar->SetHeight(10);
  bar->SetArrowPlace(apLeftOrTop);
  mark = bar->ArrowRect();
  EXPECT_EQ(mark.left, 0);
  EXPECT_EQ(mark.right - mark.left, 24);
  EXPECT_EQ(mark.bottom - mark.top, 5);
  Surface32 t(100, 10);
  t.Paint(bar);
  EXPECT_EQ(t.At(6, mark.top), white);  // apex of the upward triangle
  EXPECT_EQ(t.At(6, mark.top + 1), grey);
  delete form;
}

}  // namespace
}  // namespace qs
