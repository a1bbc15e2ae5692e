// The gradient painter on small bitmaps: corner colours of every shape, the
// inverse direction, the ellipse keeping the canvas outside its rings, and
// the cached rendering.
#include "ControlsTestSupport.h"
#include "controls/mxGradient.h"

namespace qs {
namespace {

using GradientTest = FrameworkTest;

constexpr int kSize = 64;

struct CornerCase {
  TmxGradientStyle style;
  // Grey level (black to white) expected at the top-left, top-right,
  // bottom-right and bottom-left corners and in the centre; -1 unchecked.
  int tl, tr, br, bl, centre;
};

// Surfaces of 64 pixels hold only a quarter of the 256 steps; a corner
// lies within a few steps of its colour.
constexpr int kTolerance = 12;

TEST_F(GradientTest, CornerColoursOfEveryStyleAndTheirInverse) {
  const CornerCase cases[] = {
      {gtLeftToRight, 0, 255, 255, 0, -1},
      {gtTopToBottom, 0, 0, 255, 255, -1},
      {gtHorizontalToCenter, 0, 0, 0, 0, 255},
      {gtVerticalToCenter, 0, 0, 0, 0, 255},
      {gtCornerTopLeft, 255, 0, 0, 0, -1},
      {gtCornerTopRight, 0, 255, 0, 0, -1},
      {gtCornerBottomRight, 0, 0, 255, 0, -1},
      {gtCornerBottomLeft, 0, 0, 0, 255, -1},
      {gtDiagonalFalling, 0, 128, 255, 128, 128},
      {gtDiagonalRising, 128, 255, 128, 0, 128},
      {gtPyramid, 0, 0, 0, 0, 255},
  };
  for (bool inverse : {false, true}) {
    for (const CornerCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "style " << c.style << " inverse " << inverse);
      TmxGradient g;
      g.SetBeginColor(clBlack);
      g.SetEndColor(clWhite);
      g.SetDrawStyle(c.style);
      g.SetDirection(inverse ? gdInverse : gdNormal);
      TBitmap target;
      target.SetSize(kSize, kSize);
      g.Draw(target.Canvas(), Rect(0, 0, kSize, kSize));
      const POINT at[] = {{0, 0},
                          {kSize - 1, 0},
                          {kSize - 1, kSize - 1},
                          {0, kSize - 1},
                          {kSize / 2, kSize / 2}};
      const int want[] = {c.tl, c.tr, c.br, c.bl, c.centre};
      for (int i = 0; i < 5; ++i) {
        if (want[i] < 0) continue;
        TColor px = target.Canvas()->Pixels(at[i].x, at[i].y);
        int level = Red(COLORREF(px));
        EXPECT_EQ(Red(COLORREF(px)), Blue(COLORREF(px)));
        int expected = inverse ? 255 - want[i] : want[i];
        int tolerance = want[i] == 128 ? 3 * kTolerance : kTolerance;
        EXPECT_NEAR(level, expected, tolerance) << "probe " << i;
      }
    }
  }
}

TEST_F(GradientTest, RampUsesStoredBytesAndRunsBackFromTheCentre) {
  TmxGradient g;
  g.SetBeginColor(0x000010);
  g.SetEndColor(0x00FF10);
  EXPECT_EQ(g.Colors()[0], 0x000010);
  EXPECT_EQ(g.Colors()[255], 0x00FF10);
  EXPECT_EQ(g.Colors()[128], 0x008010);  // 128 * 255 / 255
  g.SetDrawStyle(gtVerticalToCenter);
  EXPECT_EQ(g.Colors()[127], 0x00FF10);
  EXPECT_EQ(g.Colors()[128], 0x00FD10);  // 255 - round(255 / 127)
  // The way back overshoots the begin colour by a step; it stops there
  // rather than wrapping round to the other end of the channel.
  EXPECT_EQ(g.Colors()[254], 0x000010);
  EXPECT_EQ(g.Colors()[255], 0x000010);
  // A system colour is taken as its raw bytes, not resolved.
  g.SetBeginColor(clBtnFace);
  g.SetDrawStyle(gtLeftToRight);
  EXPECT_EQ(g.Colors()[0], 0x00000F);
}

TEST_F(GradientTest, EllipseKeepsWhatTheCanvasHadOutsideItsRings) {
  TmxGradient g;
  g.SetBeginColor(clBlack);
  g.SetEndColor(clWhite);
  g.SetDrawStyle(gtEllipse);
  TBitmap target;
  target.SetSize(kSize, kSize);
  target.Canvas()->Brush()->SetColor(clRed);
  target.Canvas()->FillRect(Rect(0, 0, kSize, kSize));
  g.Draw(target.Canvas(), Rect(0, 0, kSize, kSize));
  EXPECT_EQ(target.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(target.Canvas()->Pixels(kSize - 1, kSize - 1), clRed);
  // The innermost rings are smaller than a pixel.
  EXPECT_GE(Red(COLORREF(target.Canvas()->Pixels(kSize / 2, kSize / 2))),
            255 - 2 * kTolerance);
  // The ring's edge at the middle of the left side carries the begin colour.
  EXPECT_LE(Red(COLORREF(target.Canvas()->Pixels(1, kSize / 2))), 20);
}

TEST_F(GradientTest, SameSizeCopiesTheCachedBitmapUntilSomethingChanges) {
  TmxGradient g;
  int changes = 0;
  g.OnChangeParameter = [&](TObject*) { ++changes; };
  g.SetBeginColor(clBlack);
  g.SetEndColor(clWhite);
  EXPECT_EQ(changes, 2);
  TBitmap target;
  target.SetSize(20, 10);
  g.Draw(target.Canvas(), Rect(0, 0, 20, 10));
  // A mark on the cached bitmap shows up in the next copy of the same size:
  // nothing was rendered again.
  g.Bitmap()->Canvas()->SetPixels(5, 5, clRed);
  g.Draw(target.Canvas(), Rect(0, 0, 20, 10));
  EXPECT_EQ(target.Canvas()->Pixels(5, 5), clRed);
  // Another size renders anew, and so does any change of a property.
  g.Draw(target.Canvas(), Rect(0, 0, 20, 9));
  EXPECT_NE(target.Canvas()->Pixels(5, 5), clRed);
  g.Draw(target.Canvas(), Rect(0, 0, 20, 10));
  g.Bitmap()->Canvas()->SetPixels(5, 5, clRed);
  g.SetDirection(gdInverse);
  g.Draw(target.Canvas(), Rect(0, 0, 20, 10));
  EXPECT_NE(target.Canvas()->Pixels(5, 5), clRed);
  EXPECT_NEAR(Red(COLORREF(target.Canvas()->Pixels(0, 0))), 255, kTolerance);
  // Assign copies the colours and the style but not the direction.
  TmxGradient copy;
  copy.SetDrawStyle(gtPyramid);
  copy.Assign(&g);
  EXPECT_EQ(copy.DrawStyle(), gtLeftToRight);
  EXPECT_EQ(copy.EndColor(), clWhite);
  EXPECT_EQ(copy.Direction(), gdNormal);
}

}  // namespace
}  // namespace qs
