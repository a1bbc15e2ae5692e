// Raster operations, blits, monochrome conversions and handle safety.
#include <random>

#include "common/GdiTestUtil.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {
namespace {

using RasterTest = GdiTest;

TEST_F(RasterTest, StaleHandlesAreRefused) {
  HBRUSH b = CreateSolidBrush(kRed);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetObjectType(b), DWORD(OBJ_BRUSH));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), 0u);
  // The slot is reused with a new generation: the old handle stays dead.
  HBRUSH b2 = CreateSolidBrush(kBlue);
  EXPECT_NE(b2, b);
  Canvas c(4, 4);
  RECT r{0, 0, 4, 4};
  EXPECT_FALSE(FillRect(c.dc, &r, b));
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_TRUE(FillRect(c.dc, &r, b2));
  EXPECT_EQ(c.At(3, 3), kBlue);
  // A handle of another kind is refused too.
  EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(c.dc)), nullptr);
  EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(b2), LOGPIXELSY), 0);
  DeleteObject(b2);
  // Stock objects survive DeleteObject.
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), DWORD(OBJ_BRUSH));
}

TEST_F(RasterTest, SaveDcRestoresObjectsColoursAndModes) {
  Canvas c(2, 2);
  HBRUSH red = CreateSolidBrush(kRed);
  int saved = SaveDC(c.dc);
  SelectObject(c.dc, red);
  SetTextColor(c.dc, kBlue);
  SetBkMode(c.dc, TRANSPARENT);
  SetROP2(c.dc, R2_XORPEN);
  int inner = SaveDC(c.dc);
  EXPECT_EQ(inner, saved + 1);
  SetTextColor(c.dc, kRed);
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), kBlue);
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetTextColor(c.dc), kBlack);
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
  EXPECT_FALSE(RestoreDC(c.dc, saved));  // already popped
  // A fresh DC: white brush, black pen, opaque black on white.
  EXPECT_EQ(GetBkColor(c.dc), kWhite);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

TEST_F(RasterTest, BitmapsReportTheirFormat) {
  // A fresh memory DC holds a 1 x 1 monochrome bitmap, so bitmaps
  // compatible with it are monochrome.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  BITMAP bm;
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthBytes, 2);  // rows of 16-bit words
  Canvas c(2, 2);
  HBITMAP color = CreateCompatibleBitmap(c.dc, 4, 4);
  GetObjectW(color, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // A DIB section reports its orientation through the sign of biHeight.
  DIBSECTION ds;
  ASSERT_EQ(GetObjectW(c.bitmap, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBmih.biHeight, -2);
  EXPECT_EQ(ds.dsBm.bmBits, c.bits);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BITMAP), c.bitmap);
  DeleteObject(mono);
  DeleteObject(color);
  DeleteDC(mem);
}

TEST_F(RasterTest, DcBrushAndPenColours) {
  Canvas c(4, 1);
  SelectObject(c.dc, GetStockObject(DC_BRUSH));
  SetDCBrushColor(c.dc, kRed);
  PatBlt(c.dc, 0, 0, 2, 1, PATCOPY);
  SetDCBrushColor(c.dc, kBlue);
  PatBlt(c.dc, 2, 0, 2, 1, PATCOPY);
  EXPECT_EQ(c.Map(kRed), "##..\n");
  EXPECT_EQ(c.Map(kBlue), "..##\n");
}

// FillRect takes a system colour's number + 1 for that colour's brush and,
// without a brush, the one selected in the DC.
TEST_F(RasterTest, FillRectWithSystemColourNumbersAndWithoutABrush) {
  Canvas c(3, 1);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(c.dc, red);
  RECT first{0, 0, 1, 1}, second{1, 0, 2, 1};
  EXPECT_TRUE(
      FillRect(c.dc, &first, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1)));
  EXPECT_TRUE(FillRect(c.dc, &second, nullptr));
  EXPECT_EQ(c.At(0, 0), ClassicSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(c.At(1, 0), kRed);
  EXPECT_EQ(c.At(2, 0), RGB(255, 255, 255));
  HBRUSH gone = CreateSolidBrush(kBlue);
  DeleteObject(gone);
  EXPECT_FALSE(FillRect(c.dc, &first, gone));
  EXPECT_EQ(c.At(0, 0), ClassicSysColor(COLOR_HIGHLIGHT));
  SelectObject(c.dc, old);
  DeleteObject(red);
}

TEST_F(RasterTest, DeletingASelectedObjectKeepsTheDcSafe) {
  Canvas c(4, 4);
  HBRUSH b = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(c.dc, b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 4, 4, PATCOPY));
  EXPECT_EQ(c.At(1, 1), kRed);
  SelectObject(c.dc, old);
}

// Every ternary raster operation against its truth table: pixel i of an
// 8-pixel row holds pattern, source and destination bits (i >> 2, i >> 1, i)
// as white (1) or black (0).
TEST_F(RasterTest, EveryRopMatchesItsTruthTable) {
  Canvas dst(8, 1), src(8, 1);
  HBITMAP pat_bm = CreateBitmap(8, 1, 1, 32, nullptr);
  HDC pat_dc = CreateCompatibleDC(nullptr);
  HGDIOBJ pat_old = SelectObject(pat_dc, pat_bm);
  for (int i = 0; i < 8; ++i) {
    SetPixel(pat_dc, i, 0, (i & 4) ? kWhite : kBlack);
    SetPixel(src.dc, i, 0, (i & 2) ? kWhite : kBlack);
  }
  SelectObject(pat_dc, pat_old);
  HBRUSH brush = CreatePatternBrush(pat_bm);
  SelectObject(dst.dc, brush);
  for (int rop = 0; rop < 256; ++rop) {
    for (int i = 0; i < 8; ++i) dst.bits[i] = (i & 1) ? 0xFFFFFF : 0;
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, DWORD(rop) << 16));
    for (int i = 0; i < 8; ++i) {
      bool want = (rop >> i) & 1;
      EXPECT_EQ(dst.bits[i] & 0xFFFFFF, want ? 0xFFFFFFu : 0u)
          << "rop " << rop << " pixel " << i;
    }
  }
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  DeleteDC(pat_dc);
  DeleteObject(pat_bm);
}

// The fast paths agree with the generic evaluator on arbitrary pixels.
TEST_F(RasterTest, FastPathsAgreeWithTheEvaluator) {
  std::mt19937 rng(7);
  std::vector<uint32_t> d(64), s(64), p(64);
  for (int rop = 0; rop < 256; ++rop) {
    for (int i = 0; i < 64; ++i) {
      d[i] = rng();
      s[i] = rng();
      p[i] = rng();
    }
    std::vector<uint32_t> out = d;
    RopRow(uint8_t(rop), out.data(), s.data(), p.data(), 0, nullptr, 64);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(out[i], Rop3Pixel(uint8_t(rop), p[i], s[i], d[i])) << rop;
  }
  EXPECT_EQ(Rop2ToRop3(R2_COPYPEN), 0xF0);
  EXPECT_EQ(Rop2ToRop3(R2_XORPEN), 0x5A);
  EXPECT_EQ(Rop2ToRop3(R2_NOT), 0x55);
  EXPECT_EQ(Rop2ToRop3(R2_NOP), 0xAA);
}

TEST_F(RasterTest, PatInvertTwiceRestores) {
  Canvas c(10, 10);
  c.bits[33] = 0x123456;
  HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 200, 30));
  SelectObject(c.dc, b);
  std::vector<uint32_t> before(c.bits, c.bits + 100);
  PatBlt(c.dc, 1, 1, 8, 8, PATINVERT);
  EXPECT_NE(std::vector<uint32_t>(c.bits, c.bits + 100), before);
  PatBlt(c.dc, 1, 1, 8, 8, PATINVERT);
  EXPECT_EQ(std::vector<uint32_t>(c.bits, c.bits + 100), before);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(b);
}

TEST_F(RasterTest, ColorToMonoAndBack) {
  Canvas color(4, 1);
  SetPixel(color.dc, 0, 0, RGB(255, 0, 255));
  SetPixel(color.dc, 1, 0, RGB(255, 0, 254));
  SetPixel(color.dc, 2, 0, RGB(255, 0, 255));
  SetPixel(color.dc, 3, 0, kBlack);
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mono);
  // Colour to mono: the source's background colour becomes 1 (white).
  SetBkColor(color.dc, RGB(255, 0, 255));
  BitBlt(mdc, 0, 0, 4, 1, color.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 1, 0), kBlack);
  EXPECT_EQ(GetPixel(mdc, 2, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 3, 0), kBlack);
  BYTE bits[2] = {};
  GetBitmapBits(mono, 2, bits);
  EXPECT_EQ(bits[0] & 0xF0, 0xA0);
  // Mono to colour: 1 takes the destination's background, 0 its text colour.
  Canvas out(4, 1);
  SetTextColor(out.dc, kRed);
  SetBkColor(out.dc, kBlue);
  BitBlt(out.dc, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(out.At(0, 0), kBlue);
  EXPECT_EQ(out.At(1, 0), kRed);
  EXPECT_EQ(out.At(2, 0), kBlue);
  EXPECT_EQ(out.At(3, 0), kRed);
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST_F(RasterTest, MonoPatternBrushUsesTextAndBackgroundColours) {
  // Rows of 16-bit words: 0x55 / 0xAA alternating, as a dotted line pattern.
  WORD rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = (i % 2) ? 0xAA : 0x55;
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(bm);
  Canvas c(8, 2);
  SetTextColor(c.dc, kRed);
  SetBkColor(c.dc, kBlue);
  RECT r{0, 0, 8, 2};
  FillRect(c.dc, &r, brush);
  // Row 0 = 0x55: 0 1 0 1 ... leftmost bit first.
  EXPECT_EQ(c.At(0, 0), kRed);
  EXPECT_EQ(c.At(1, 0), kBlue);
  EXPECT_EQ(c.At(0, 1), kBlue);
  EXPECT_EQ(c.At(1, 1), kRed);
  // Anchored at the brush origin: a shifted viewport does not move it.
  SetViewportOrgEx(c.dc, 1, 0, nullptr);
  RECT r2{0, 0, 7, 1};
  FillRect(c.dc, &r2, brush);
  EXPECT_EQ(c.At(1, 0), kBlue);
  DeleteObject(brush);
  DeleteObject(bm);
}

TEST_F(RasterTest, MaskBltKeepsDestinationWhereMaskIsSet) {
  Canvas dst(4, 1, kWhite), src(4, 1, kRed);
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mask);
  SetPixel(mdc, 0, 0, kWhite);
  SetPixel(mdc, 1, 0, kBlack);
  SetPixel(mdc, 2, 0, kWhite);
  SetPixel(mdc, 3, 0, kBlack);
  DeleteDC(mdc);
  ASSERT_TRUE(
      MaskBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, mask, 0, 0, 0xCCAA0029));
  EXPECT_EQ(dst.At(0, 0), kWhite);  // mask 1: foreground op keeps D
  EXPECT_EQ(dst.At(1, 0), kRed);    // mask 0: background op copies S
  EXPECT_EQ(dst.At(2, 0), kWhite);
  EXPECT_EQ(dst.At(3, 0), kRed);
  DeleteObject(mask);
}

TEST_F(RasterTest, StretchedPiecesAbutExactly) {
  Canvas src(3, 1), dst(20, 1);
  SetPixel(src.dc, 0, 0, kRed);
  SetPixel(src.dc, 1, 0, kBlue);
  SetPixel(src.dc, 2, 0, kBlack);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  // Three pieces: 1-pixel bands stretched to 3, 13 and 4 pixels.
  StretchBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 1, 1, SRCCOPY);
  StretchBlt(dst.dc, 3, 0, 13, 1, src.dc, 1, 0, 1, 1, SRCCOPY);
  StretchBlt(dst.dc, 16, 0, 4, 1, src.dc, 2, 0, 1, 1, SRCCOPY);
  EXPECT_EQ(dst.Map(kRed), "###.................\n");
  EXPECT_EQ(dst.Map(kBlue), "...#############....\n");
  EXPECT_EQ(dst.Map(kBlack), "................####\n");
  // Nearest sampling of a 3-pixel source into 6 doubles each pixel; a
  // negative width mirrors.
  Canvas d2(6, 1);
  StretchBlt(d2.dc, 0, 0, 6, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(d2.Map(kBlue), "..##..\n");
  StretchBlt(d2.dc, 5, 0, -6, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(d2.Map(kRed), "....##\n");
  // The default mode (BLACKONWHITE) keeps dark pixels when shrinking;
  // WHITEONBLACK keeps light ones.
  Canvas dots(4, 1, kWhite), half(2, 1);
  SetPixel(dots.dc, 1, 0, kBlack);
  StretchBlt(half.dc, 0, 0, 2, 1, dots.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(half.Map(kBlack), "#.\n");
  SetStretchBltMode(half.dc, WHITEONBLACK);
  StretchBlt(half.dc, 0, 0, 2, 1, dots.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(half.Map(kWhite), "##\n");
  // Halftone averages when shrinking.
  Canvas wide(2, 1), one(1, 1);
  SetPixel(wide.dc, 0, 0, RGB(0, 0, 0));
  SetPixel(wide.dc, 1, 0, RGB(200, 100, 50));
  SetStretchBltMode(one.dc, HALFTONE);
  StretchBlt(one.dc, 0, 0, 1, 1, wide.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(one.At(0, 0), RGB(100, 50, 25));
}

TEST_F(RasterTest, TransparentBltSkipsTheKeyColour) {
  Canvas src(3, 1), dst(6, 1, kBlue);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 255));
  SetPixel(src.dc, 1, 0, kRed);
  SetPixel(src.dc, 2, 0, RGB(255, 0, 255));
  TransparentBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 3, 1, RGB(255, 0, 255));
  EXPECT_EQ(dst.Map(kRed), "..##..\n");
  EXPECT_EQ(dst.Map(kBlue), "##..##\n");
}

TEST_F(RasterTest, AlphaBlendConstantAndPerPixel) {
  Canvas src(2, 1), dst(2, 1, kBlack);
  src.bits[0] = 0xFF00FF00;  // opaque green (premultiplied)
  src.bits[1] = 0x80404040;  // half-transparent grey
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, bf));
  EXPECT_EQ(dst.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(64, 64, 64));
  Canvas d2(1, 1, kWhite), s2(1, 1, kBlack);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  AlphaBlend(d2.dc, 0, 0, 1, 1, s2.dc, 0, 0, 1, 1, half);
  EXPECT_EQ(d2.At(0, 0), RGB(127, 127, 127));
  // A source rectangle outside the source fails.
  EXPECT_FALSE(AlphaBlend(d2.dc, 0, 0, 1, 1, s2.dc, 1, 0, 1, 1, half));
}

TEST_F(RasterTest, OverlappingBlitWithinOneSurface) {
  Canvas c(6, 1);
  for (int i = 0; i < 6; ++i) c.bits[i] = uint32_t(i + 1);
  BitBlt(c.dc, 1, 0, 5, 1, c.dc, 0, 0, SRCCOPY);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(c.bits[i], uint32_t(i));
  ScrollDC(c.dc, -1, 0, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.bits[i], uint32_t(i + 1));
}

// A 16-pixel row whose pixel i is white where `bit(i)` is set, black
// elsewhere.
void SetRow(HDC dc, int x0, int y, int n, bool (*bit)(int)) {
  for (int i = 0; i < n; ++i) SetPixel(dc, x0 + i, y, bit(i) ? kWhite : kBlack);
}

// MaskBlt picks per pixel between its two ternary operations by the mask
// bit: 1 the foreground operation (low word), 0 the background one (high
// byte). Every pair is checked over all 16 combinations of mask, pattern,
// source and destination bits, into a DC whose viewport a parent shifted,
// with offsets into the source and the mask.
TEST_F(RasterTest, MaskBltAppliesBothOperationsByTheMaskBit) {
  // Pixel i: mask bit i >> 3, pattern (i >> 2) & 1, source (i >> 1) & 1,
  // destination i & 1.
  HBITMAP pat_bm = CreateBitmap(16, 1, 1, 32, nullptr);
  HDC pdc = CreateCompatibleDC(nullptr);
  HGDIOBJ pold = SelectObject(pdc, pat_bm);
  SetRow(pdc, 0, 0, 16, [](int i) { return ((i >> 2) & 1) != 0; });
  SelectObject(pdc, pold);
  DeleteDC(pdc);
  HBRUSH brush = CreatePatternBrush(pat_bm);
  Canvas src(20, 2);
  SetRow(src.dc, 3, 1, 16, [](int i) { return ((i >> 1) & 1) != 0; });
  HBITMAP mask = CreateBitmap(24, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ mold = SelectObject(mdc, mask);
  SetRow(mdc, 5, 0, 16, [](int i) { return (i >> 3) != 0; });
  SelectObject(mdc, mold);
  DeleteDC(mdc);
  Canvas dst(24, 3);
  SetViewportOrgEx(dst.dc, 2, 1, nullptr);  // logical (1, 0) = device (3, 1)
  SetBrushOrgEx(dst.dc, 3, 0, nullptr);     // pattern pixel 0 at device x 3
  SelectObject(dst.dc, brush);
  for (int fore = 0; fore < 256; ++fore) {
    int back = (fore * 167 + 89) & 0xFF;  // a permutation: every code once
    for (int i = 0; i < 16; ++i)
      dst.bits[24 + 3 + i] = (i & 1) ? 0xFFFFFFu : 0u;
    ASSERT_TRUE(MaskBlt(dst.dc, 1, 0, 16, 1, src.dc, 3, 1, mask, 5, 0,
                        DWORD(back) << 24 | DWORD(fore) << 16));
    for (int i = 0; i < 16; ++i) {
      int code = (i >> 3) ? fore : back;
      bool want = (code >> (i & 7)) & 1;
      ASSERT_EQ(dst.bits[24 + 3 + i] & 0xFFFFFF, want ? 0xFFFFFFu : 0u)
          << "fore " << fore << " back " << back << " pixel " << i;
    }
  }
  // Nothing outside the destination rectangle changed.
  for (int x = 0; x < 24; ++x) {
    EXPECT_EQ(dst.At(x, 0), kWhite);
    EXPECT_EQ(dst.At(x, 2), kWhite);
  }
  EXPECT_EQ(dst.At(2, 1), kWhite);
  EXPECT_EQ(dst.At(19, 1), kWhite);
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  DeleteObject(pat_bm);
  DeleteObject(mask);
}

// The sixteen binary mix modes of pens and brushes against their formulas
// over all combinations of pen (or brush) and destination bits.
TEST_F(RasterTest, MixModesMatchTheirFormulas) {
  using F = bool (*)(bool, bool);
  const F formulas[16] = {
      [](bool, bool) { return false; },          // R2_BLACK
      [](bool p, bool d) { return !(p || d); },  // R2_NOTMERGEPEN
      [](bool p, bool d) { return !p && d; },    // R2_MASKNOTPEN
      [](bool p, bool) { return !p; },           // R2_NOTCOPYPEN
      [](bool p, bool d) { return p && !d; },    // R2_MASKPENNOT
      [](bool, bool d) { return !d; },           // R2_NOT
      [](bool p, bool d) { return p != d; },     // R2_XORPEN
      [](bool p, bool d) { return !(p && d); },  // R2_NOTMASKPEN
      [](bool p, bool d) { return p && d; },     // R2_MASKPEN
      [](bool p, bool d) { return p == d; },     // R2_NOTXORPEN
      [](bool, bool d) { return d; },            // R2_NOP
      [](bool p, bool d) { return !p || d; },    // R2_MERGENOTPEN
      [](bool p, bool) { return p; },            // R2_COPYPEN
      [](bool p, bool d) { return p || !d; },    // R2_MERGEPENNOT
      [](bool p, bool d) { return p || d; },     // R2_MERGEPEN
      [](bool, bool) { return true; },           // R2_WHITE
  };
  Canvas c(2, 4);
  HPEN pens[2] = {CreatePen(PS_SOLID, 1, kBlack),
                  CreatePen(PS_SOLID, 1, kWhite)};
  HBRUSH brushes[2] = {CreateSolidBrush(kBlack), CreateSolidBrush(kWhite)};
  for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    ASSERT_NE(SetROP2(c.dc, mode), 0);
    // Rows 0 and 1: lines of a black and a white pen; rows 2 and 3:
    // rectangles filled with a black and a white brush (no pen).
    for (int y = 0; y < 4; ++y) {
      c.bits[y * 2] = 0;
      c.bits[y * 2 + 1] = 0xFFFFFF;
    }
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    for (int p = 0; p < 2; ++p) {
      SelectObject(c.dc, pens[p]);
      MoveToEx(c.dc, 0, p, nullptr);
      LineTo(c.dc, 2, p);
    }
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    for (int p = 0; p < 2; ++p) {
      SelectObject(c.dc, brushes[p]);
      Rectangle(c.dc, 0, 2 + p, 3, 4 + p);
    }
    for (int y = 0; y < 4; ++y)
      for (int d = 0; d < 2; ++d) {
        bool want = formulas[mode - 1](y % 2 == 1, d == 1);
        EXPECT_EQ(c.bits[y * 2 + d] & 0xFFFFFF, want ? 0xFFFFFFu : 0u)
            << "mode " << mode << " row " << y << " dest " << d;
      }
  }
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  for (int i = 0; i < 2; ++i) {
    DeleteObject(pens[i]);
    DeleteObject(brushes[i]);
  }
}

// Patterns and hatches are anchored at the brush origin, in device units.
TEST_F(RasterTest, BrushOriginAnchorsPatternsAndHatches) {
  WORD rows[8] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);  // column 0 is 0 (text)
  HBRUSH pattern = CreatePatternBrush(bm);
  Canvas c(16, 2);
  SetTextColor(c.dc, kRed);
  SetBkColor(c.dc, kWhite);
  RECT r{0, 0, 16, 1};
  FillRect(c.dc, &r, pattern);
  EXPECT_EQ(c.Map(kRed).substr(0, 17), "#.......#.......\n");
  POINT old;
  SetBrushOrgEx(c.dc, 3, 0, &old);
  EXPECT_EQ(old, (POINT{0, 0}));
  RECT r2{0, 1, 16, 2};
  FillRect(c.dc, &r2, pattern);
  EXPECT_EQ(c.Map(kRed).substr(17, 17), "...#.......#....\n");
  // A vertical hatch follows the origin the same way; a transparent
  // background leaves the gaps alone.
  HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, kBlue);
  Canvas h(16, 1, kBlack);
  SetBkMode(h.dc, TRANSPARENT);
  RECT hr{0, 0, 16, 1};
  FillRect(h.dc, &hr, hatch);
  std::string plain = h.Map(kBlue);
  EXPECT_EQ(h.Count(kBlue), 2);
  EXPECT_EQ(h.Count(kBlack), 14);
  h.Fill(kBlack);
  SetBrushOrgEx(h.dc, 2, 0, nullptr);
  FillRect(h.dc, &hr, hatch);
  std::string shifted = h.Map(kBlue);
  EXPECT_EQ(shifted.substr(2, 14), plain.substr(0, 14));
  DeleteObject(hatch);
  DeleteObject(pattern);
  DeleteObject(bm);
}

// Monochrome bitmaps: drawing picks black or white, blits between two of
// them keep the bits, and stretching converts like BitBlt.
TEST_F(RasterTest, MonochromeTargetsAndStretchedConversions) {
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  HBRUSH light = CreateSolidBrush(RGB(200, 220, 210));
  HBRUSH dark = CreateSolidBrush(RGB(40, 30, 90));
  RECT l{0, 0, 2, 1}, d{2, 0, 4, 1};
  FillRect(mdc, &l, light);
  FillRect(mdc, &d, dark);
  EXPECT_EQ(GetPixel(mdc, 1, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 2, 0), kBlack);
  HBITMAP mono2 = CreateBitmap(4, 1, 1, 1, nullptr);
  HDC m2 = CreateCompatibleDC(nullptr);
  HGDIOBJ old2 = SelectObject(m2, mono2);
  SetTextColor(m2, kRed);  // no colours are involved between two mono DCs
  SetBkColor(m2, kBlue);
  BitBlt(m2, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);
  BYTE bits[2] = {};
  GetBitmapBits(mono2, 2, bits);
  EXPECT_EQ(bits[0] & 0xF0, 0xC0);
  // Stretched mono to colour: 1 bits the background, 0 bits the text colour.
  Canvas out(8, 1);
  SetTextColor(out.dc, kRed);
  SetBkColor(out.dc, kBlue);
  SetStretchBltMode(out.dc, COLORONCOLOR);
  StretchBlt(out.dc, 0, 0, 8, 1, mdc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(out.Map(kBlue), "####....\n");
  EXPECT_EQ(out.Map(kRed), "....####\n");
  // Stretched colour to mono: the source's background colour becomes 1.
  Canvas col(2, 1);
  SetPixel(col.dc, 0, 0, kRed);
  SetPixel(col.dc, 1, 0, kBlue);
  SetBkColor(col.dc, kBlue);
  StretchBlt(mdc, 0, 0, 4, 1, col.dc, 0, 0, 2, 1, SRCCOPY);
  GetBitmapBits(mono, 2, bits);
  EXPECT_EQ(bits[0] & 0xF0, 0x30);
  SelectObject(mdc, old);
  SelectObject(m2, old2);
  DeleteDC(mdc);
  DeleteDC(m2);
  DeleteObject(mono);
  DeleteObject(mono2);
  DeleteObject(light);
  DeleteObject(dark);
}

// Stretching honours both DCs' origins; HALFTONE samples the nearest pixel
// when enlarging.
TEST_F(RasterTest, StretchBltThroughShiftedOrigins) {
  Canvas src(6, 2), a(10, 4), b(10, 4);
  SetPixel(src.dc, 4, 1, kRed);
  SetPixel(src.dc, 5, 1, kBlue);
  SetWindowOrgEx(src.dc, 4, 1, nullptr);  // logical (8, 2) = pixel (4, 1)
  SetViewportOrgEx(a.dc, 3, 2, nullptr);
  SetStretchBltMode(a.dc, HALFTONE);
  StretchBlt(a.dc, 0, 0, 4, 2, src.dc, 8, 2, 2, 1, SRCCOPY);
  SetWindowOrgEx(src.dc, 0, 0, nullptr);
  StretchBlt(b.dc, 3, 2, 4, 2, src.dc, 4, 1, 2, 1, SRCCOPY);
  EXPECT_EQ(a.Map(kRed),
            "..........\n"
            "..........\n"
            "...##.....\n"
            "...##.....\n");
  EXPECT_EQ(a.Map(kBlue), b.Map(kBlue));
  EXPECT_EQ(a.Map(kRed), b.Map(kRed));
}

}  // namespace
}  // namespace qs
