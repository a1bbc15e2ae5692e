// Fonts, text output and DrawTextW layout.
#include <cstring>
#include <string>

#include "common/GdiTestUtil.h"
#include "platform/gdi/Font.h"

namespace qs {
namespace {

// Fixture for font and text tests on a small in-memory canvas. MakeFont builds a font, the test
// selects it into a canvas, and Extent and Face then report the size and the resolved face for
// whatever font is selected at that moment. Expected widths are therefore measured in the test's
// own font and not written as constants.
class TextTest : public GdiTest {
 protected:
  // The caller owns the returned font and must delete it once no canvas has it selected. The sign
  // of the height passes through untouched, since it changes the meaning of the size. The face
  // name is copied without a length check, so it has to fit lfFaceName with room for its
  // terminator.
  HFONT MakeFont(LONG height, BYTE charset, std::u16string_view face,
                 LONG weight = FW_NORMAL) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfCharSet = charset;
    lf.lfWeight = weight;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
  }
  // Measures with the font currently selected, so select first. The length is passed explicitly,
  // which lets the view be a slice with no terminator.
  static SIZE Extent(HDC dc, std::u16string_view s) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &sz);
    return sz;
  }
  // Gives the face the selected font resolved to, which can differ from the name it was created
  // with.
  static std::u16string Face(HDC dc) {
    char16_t name[64] = {};
    GetTextFaceW(dc, 64, name);
    return name;
  }
};

// The requested names are expected to map to substitute faces, so the test depends on those faces
// being available to the font code.
TEST_F(TextTest, FacesResolveByCharsetAndName) {
  Canvas c(4, 4);
  HFONT cjk = MakeFont(-12, GB2312_CHARSET, u"\u5B8B\u4F53");
  HFONT arial = MakeFont(-12, ANSI_CHARSET, u"Arial");
  HFONT tahoma = MakeFont(-12, ANSI_CHARSET, u"Tahoma");
  SelectObject(c.dc, cjk);
  EXPECT_EQ(Face(c.dc), u"WenQuanYi Micro Hei");
  SelectObject(c.dc, arial);
  EXPECT_EQ(Face(c.dc), u"Liberation Sans");
  SelectObject(c.dc, tahoma);
  EXPECT_EQ(Face(c.dc), u"DejaVu Sans");
  // Selecting the stock font also takes tahoma out of the canvas, so the three created fonts can
  // be deleted at the end.
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(Face(c.dc), u"WenQuanYi Micro Hei");
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 12);
  for (HFONT f : {cjk, arial, tahoma}) DeleteObject(f);
}

// The same number is used with both signs. +20 fixes the whole cell, so tmHeight is 20; -20 fixes
// the cell less its internal leading, so the cell comes out taller than 20.
TEST_F(TextTest, NegativeHeightIsCharacterPositiveIsCell) {
  Canvas c(4, 4);
  HFONT cell = MakeFont(20, ANSI_CHARSET, u"Arial");
  HFONT chars = MakeFont(-20, ANSI_CHARSET, u"Arial");
  TEXTMETRICW a, b;
  SelectObject(c.dc, cell);
  GetTextMetricsW(c.dc, &a);
  SelectObject(c.dc, chars);
  GetTextMetricsW(c.dc, &b);
  EXPECT_EQ(a.tmHeight, 20);
  EXPECT_EQ(b.tmHeight - b.tmInternalLeading, 20);
  EXPECT_GT(b.tmHeight, a.tmHeight);
  // Put a stock font back first: a font should not be deleted while a canvas still has it
  // selected.
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(cell);
  DeleteObject(chars);
}

TEST_F(TextTest, UnderlineAndStrikeOutAddLines) {
  Canvas plain(40, 20), under(40, 20), strike(40, 20);
  LOGFONTW lf;
  lf.lfHeight = -14;
  lf.lfCharSet = GB2312_CHARSET;
  HFONT f0 = CreateFontIndirectW(&lf);
  lf.lfUnderline = 1;
  HFONT f1 = CreateFontIndirectW(&lf);
  // The record is reused, so underline is cleared before strike-out is set. Each font then differs
  // from the plain one in a single attribute.
  lf.lfUnderline = 0;
  lf.lfStrikeOut = 1;
  HFONT f2 = CreateFontIndirectW(&lf);
  int rows[3] = {};
  HFONT fonts[3] = {f0, f1, f2};
  Canvas* canvases[3] = {&plain, &under, &strike};
  for (int i = 0; i < 3; ++i) {
    Canvas& c = *canvases[i];
    SelectObject(c.dc, fonts[i]);
    SetBkMode(c.dc, TRANSPARENT);
    TextOutW(c.dc, 2, 2, u"oo", 2);
    // Rows inked all along the text's width.
    SIZE sz;
    GetTextExtentPoint32W(c.dc, u"oo", 2, &sz);
    for (int y = 0; y < 20; ++y) {
      bool full = true;
      // A row counts only if each column from 2 up to the text's width is inked. The letters "oo"
      // leave gaps in their rows, so the plain font scores 0 and any full row must come from a
      // drawn line.
      for (int x = 2; x < 2 + sz.cx; ++x) full = full && c.At(x, y) != kWhite;
      rows[i] += full;
    }
    TEXTMETRICW tm;
    GetTextMetricsW(c.dc, &tm);
    EXPECT_EQ(tm.tmUnderlined, i == 1 ? 1 : 0);
    EXPECT_EQ(tm.tmStruckOut, i == 2 ? 1 : 0);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  }
  EXPECT_EQ(rows[0], 0);
  EXPECT_GE(rows[1], 1);
  EXPECT_GE(rows[2], 1);
  for (HFONT f : fonts) DeleteObject(f);
}

// The two fonts differ only in lfWidth, which asks for an average character width of 4 pixels.
// Eight letters then take roughly 32 pixels, and the result must stay under three quarters of the
// natural width.
TEST_F(TextTest, WidthNarrowsTheGlyphs) {
  Canvas c(4, 4);
  LOGFONTW lf;
  lf.lfHeight = -16;
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT normal = CreateFontIndirectW(&lf);
  lf.lfWidth = 4;
  HFONT narrow = CreateFontIndirectW(&lf);
  SelectObject(c.dc, normal);
  int wide_w = Extent(c.dc, u"abcdefgh").cx;
  SelectObject(c.dc, narrow);
  int narrow_w = Extent(c.dc, u"abcdefgh").cx;
  EXPECT_LT(narrow_w, wide_w * 3 / 4);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(normal);
  DeleteObject(narrow);
}

TEST_F(TextTest, CjkStringRendersGlyphPixels) {
  Canvas c(60, 20);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, kBlack);
  const std::u16string text = u"\u4E2D\u6587\u4E66";  // three ideographs
  ASSERT_TRUE(TextOutW(c.dc, 2, 2, text.data(), int(text.size())));
  SIZE sz = Extent(c.dc, text);
  // Three ideographs at a minimum of 10 pixels each.
  EXPECT_GE(sz.cx, 30);
  int ink = 0, outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      if (c.At(x, y) == kWhite) continue;
      ++ink;
      // The text box starts at (2, 2) and has the measured size, so ink outside it means that
      // drawing and measuring disagree.
      if (x < 2 || x >= 2 + sz.cx || y < 2 || y >= 2 + sz.cy) ++outside;
    }
  EXPECT_GT(ink, 40);
  EXPECT_EQ(outside, 0);
  // Each ideograph has ink in its own third.
  for (int k = 0; k < 3; ++k) {
    // Multiplying before dividing makes the thirds meet without gaps. With a width of 36 they
    // cover columns 2 to 13, 14 to 25 and 26 to 37.
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 2 + k * sz.cx / 3; x < 2 + (k + 1) * sz.cx / 3; ++x)
        n += c.At(x, y) != kWhite;
    EXPECT_GT(n, 10) << k;
  }
  // The A variant takes UTF-8.
  Canvas d(60, 20);
  SelectObject(d.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(d.dc, TRANSPARENT);
  // The length counts bytes: three ideographs of three bytes each make 9.
  TextOutA(d.dc, 2, 2, "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB9\xA6", 9);
  // 1200 is 60 * 20, so the whole canvas is compared, not just the text box.
  EXPECT_EQ(std::vector<uint32_t>(c.bits, c.bits + 1200),
            std::vector<uint32_t>(d.bits, d.bits + 1200));
}

TEST_F(TextTest, ExtTextOutOpaqueAndClipped) {
  Canvas c(40, 20);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(c.dc, kBlue);
  SetTextColor(c.dc, kRed);
  // Only 6 pixels wide, far less than "WWWW" needs, so without clipping the glyphs would run into
  // the columns checked below.
  RECT r{0, 0, 6, 20};
  const std::u16string text = u"WWWW";
  ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, text.data(),
              UINT(text.size()), nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 6; x < 40; ++x) ASSERT_EQ(c.At(x, y), kWhite);
  // A corner of the rectangle shows the background colour, because ETO_OPAQUE fills the rectangle
  // itself before the text is drawn.
  EXPECT_EQ(c.At(0, 19), kBlue);
  // OPAQUE mode paints the cell behind the text.
  c.Fill(kWhite);
  // No rectangle and no flags this time: the fill comes from the background mode, which this test
  // leaves at its opaque default. Column 10 of row 0 is the corner of the cell, where "i" has no
  // ink.
  TextOutW(c.dc, 10, 0, u"i", 1);
  EXPECT_EQ(c.At(10, 0), kBlue);
}

TEST_F(TextTest, TextFollowsTheViewportAndExplicitAdvances) {
  Canvas a(60, 20), b(60, 20);
  for (Canvas* c : {&a, &b}) {
    SelectObject(c->dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(c->dc, TRANSPARENT);
  }
  // A parent shifted the viewport: logical (0, 0) lands at (7, 3).
  SetViewportOrgEx(a.dc, 7, 3, nullptr);
  TextOutW(a.dc, 0, 0, u"Ab", 2);
  // The shifted canvas maps logical (0, 0) to (0 + 7, 0 + 3), so drawing at (7, 3) without a shift
  // must give identical pixels.
  TextOutW(b.dc, 7, 3, u"Ab", 2);
  EXPECT_EQ(std::vector<uint32_t>(a.bits, a.bits + 1200),
            std::vector<uint32_t>(b.bits, b.bits + 1200));
  // Explicit advances place each character.
  Canvas c(60, 20), d(60, 20);
  for (Canvas* e : {&c, &d}) {
    SelectObject(e->dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(e->dc, TRANSPARENT);
  }
  // The first advance replaces the natural width of "A" and puts "B" at x = 20. The second only
  // moves the position after "B", so it has no visible effect here.
  INT dx[2] = {20, 20};
  ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"AB", 2, dx);
  TextOutW(d.dc, 0, 0, u"A", 1);
  TextOutW(d.dc, 20, 0, u"B", 1);
  EXPECT_EQ(std::vector<uint32_t>(c.bits, c.bits + 1200),
            std::vector<uint32_t>(d.bits, d.bits + 1200));
}

TEST_F(TextTest, AnsiAdvancesAreSummedPerCharacter) {
  Canvas a(80, 20), w(80, 20);
  for (Canvas* c : {&a, &w}) {
    SelectObject(c->dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(c->dc, TRANSPARENT);
  }
  // "A", then a three-byte ideograph, then "B": byte advances 10 | 5 5 5 | 9.
  INT bytes_dx[5] = {10, 5, 5, 5, 9};
  // The literal is split because "B" is a hexadecimal digit and would otherwise be read as part of
  // the \xAD escape. The count is 1 + 3 + 1 = 5 bytes.
  ExtTextOutA(a.dc, 0, 0, 0, nullptr,
              "A\xE4\xB8\xAD"
              "B",
              5, bytes_dx);
  // The ideograph's three byte advances add up to 5 + 5 + 5 = 15, so "B" starts at 10 + 15 = 25 in
  // both calls.
  INT units_dx[3] = {10, 15, 9};
  ExtTextOutW(w.dc, 0, 0, 0, nullptr, u"A\u4E2DB", 3, units_dx);
  EXPECT_EQ(std::vector<uint32_t>(a.bits, a.bits + 1600),
            std::vector<uint32_t>(w.bits, w.bits + 1600));
}

TEST_F(TextTest, ExtentsGrowWithThePrefix) {
  Canvas c(4, 4);
  SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT));
  std::u16string s = u"Hello, \u4E16\u754C world";
  int last = 0;
  for (size_t n = 1; n <= s.size(); ++n) {
    int w = Extent(c.dc, s.substr(0, n)).cx;
    // Strictly greater, so the space and the comma must advance too, as must the ideographs that
    // share the string with Latin letters.
    EXPECT_GT(w, last);
    last = w;
  }
  INT widths[3];
  // The range includes both ends, so 'a' to 'c' fills all three entries. Their sum must equal the
  // extent of "abc", which holds only if single widths and string widths are rounded the same way.
  GetCharWidth32W(c.dc, 'a', 'c', widths);
  EXPECT_EQ(widths[0] + widths[1] + widths[2], Extent(c.dc, u"abc").cx);
}

TEST_F(TextTest, EscapementTurnsTheBaseline) {
  Canvas c(40, 80);
  LOGFONTW lf;
  lf.lfHeight = -12;
  // Angles are in tenths of a degree, counted anticlockwise, so 900 is 90 degrees.
  lf.lfEscapement = lf.lfOrientation = 900;  // a quarter turn left
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT f = CreateFontIndirectW(&lf);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 10, 70, u"HHHHH", 5);
  // The starting values lie outside the 40 x 80 canvas, so the first inked pixel replaces all
  // four.
  int minx = 99, maxx = -1, miny = 99, maxy = -1;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 40; ++x)
      if (c.At(x, y) != kWhite) {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
      }
  // Stops here if nothing was drawn, since the comparisons below would otherwise work on the
  // starting values.
  ASSERT_GE(maxx, 0);
  // The text runs upwards from the reference point, its top to the left.
  EXPECT_GT(maxy - miny, 2 * (maxx - minx));
  EXPECT_LE(maxy, 70);
  // The reference point is the top of the cell, which now faces left, so ink lies to the right of
  // x = 10. One pixel is allowed for smoothing.
  EXPECT_GE(minx, 9);
  // Extents stay those of the unturned text.
  SIZE sz;
  GetTextExtentPoint32W(c.dc, u"HHHHH", 5, &sz);
  // The unturned width is now the vertical span. The tolerance covers the blank margins of the
  // outer letters and rounding.
  EXPECT_NEAR(sz.cx, maxy - miny, 3);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

// Absurd sizes are drawn at the largest size, with metrics to match, so a
// mistaken height costs what a large glyph costs and nothing more.
TEST_F(TextTest, ExtremeSizesStayBounded) {
  Canvas c(40, 40);
  // A large character height, the one negative 32-bit value whose negation overflows, and a large
  // cell height. They cover both meanings of the sign and the arithmetic edge.
  for (LONG height : {LONG(-20000), LONG(INT32_MIN), LONG(30000000)}) {
    LOGFONTW lf;
    lf.lfHeight = height;
    // The overflowing height is paired with the largest width, so both dimensions are limited in
    // the same font.
    lf.lfWidth = height == LONG(INT32_MIN) ? INT32_MAX : 0;
    lf.lfCharSet = GB2312_CHARSET;
    HFONT f = CreateFontIndirectW(&lf);
    SelectObject(c.dc, f);
    ASSERT_TRUE(TextOutW(c.dc, 0, 0, u"\u4E2DA", 2));
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    // The range shows that the reported height is the limited one: well above ordinary sizes, yet
    // far below the 20000 or more that was asked for.
    EXPECT_GT(tm.tmHeight, 2000) << height;
    EXPECT_LT(tm.tmHeight, 4000) << height;
    SIZE sz;
    GetTextExtentPoint32W(c.dc, u"\u4E2D", 1, &sz);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    // The width has its own bound, which matters most in the pass that asks for INT32_MAX.
    EXPECT_LE(sz.cx, 2 * kMaxFontPixels);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// Ink of a string drawn in black at (2, 2) of a white canvas.
struct Ink {
  int count = 0;          // inked pixels
  int darkness = 0;       // summed over the pixels: 255 - green
  int top_right = -1;     // rightmost inked column of the top inked row
  int bottom_right = -1;  // the same of the bottom inked row
};
// Draws on a private 80 x 40 canvas, so only ink that falls inside it is counted. The font is
// deselected before returning and stays with the caller, who may delete it straight away. If
// nothing is inked, the counts stay 0 and the columns -1.
Ink DrawInk(HFONT font, std::u16string_view text) {
  Canvas c(80, 40);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 2, 2, text.data(), int(text.size()));
  Ink ink;
  int top = -1, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      if (c.At(x, y) == kWhite) continue;
      ++ink.count;
      // Weighs each pixel by how dark it is: black adds 255, a smoothed grey of 128 adds 127.
      ink.darkness += 255 - GetGValue(c.At(x, y));
      // Rows are scanned downwards, so the first inked pixel fixes the top row and the last one
      // leaves the bottom row.
      if (top < 0) top = y;
      bottom = y;
    }
  // Columns run left to right and later hits overwrite earlier ones, which leaves the rightmost.
  // The row checks avoid reading row -1 when there was no ink.
  for (int x = 0; x < 80; ++x) {
    if (top >= 0 && c.At(x, top) != kWhite) ink.top_right = x;
    if (bottom >= 0 && c.At(x, bottom) != kWhite) ink.bottom_right = x;
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  return ink;
}

TEST_F(TextTest, WeightAndItalicChangeTheGlyphs) {
  for (std::u16string_view face : {u"Arial", u"\u5B8B\u4F53"}) {
    // Declared inside the loop on purpose of the copy below, which writes no terminator: a reused
    // record would keep "ial" from "Arial" behind the two-character name.
    LOGFONTW lf;
    lf.lfHeight = -20;
    lf.lfCharSet = face == u"Arial" ? ANSI_CHARSET : GB2312_CHARSET;
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT normal = CreateFontIndirectW(&lf);
    lf.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&lf);
    // Weight goes back to normal, so the italic font differs from the first one by its slant
    // alone.
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 1;
    HFONT italic = CreateFontIndirectW(&lf);
    std::u16string_view text = u"l\u4E2D";
    Ink n = DrawInk(normal, text), b = DrawInk(bold, text),
        i = DrawInk(italic, u"l");
    // Also the ideograph of a Latin face, which comes from the CJK face.
    EXPECT_GT(b.darkness, n.darkness * 5 / 4) << (face == u"Arial");
    // The pixel count may stay equal, because smoothed strokes can get heavier without touching
    // new pixels. The darkness check above carries the real requirement of a quarter more.
    EXPECT_GE(b.count, n.count);
    // An upright "l" is as far right at its top as at its bottom; a slanted
    // one leans right.
    Ink upright = DrawInk(normal, u"l");
    // The single stem of "l" makes the slant measurable: its right edge is compared between the
    // top and bottom inked rows.
    EXPECT_LE(std::abs(upright.top_right - upright.bottom_right), 1);
    EXPECT_GE(i.top_right - i.bottom_right, 2);
    // The metrics and the logical font say so.
    Canvas c(4, 4);
    TEXTMETRICW tm;
    SelectObject(c.dc, bold);
    GetTextMetricsW(c.dc, &tm);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 0);
    SelectObject(c.dc, italic);
    GetTextMetricsW(c.dc, &tm);
    EXPECT_EQ(tm.tmItalic, 1);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    LOGFONTW back;
    // On success the return value is the number of bytes written.
    ASSERT_EQ(GetObjectW(italic, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lfHeight, -20);
    EXPECT_EQ(back.lfItalic, 1);
    // The logical font keeps the name that was requested, unlike GetTextFaceW, which reports the
    // resolved face.
    EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(face));
    for (HFONT f : {normal, bold, italic}) DeleteObject(f);
  }
}

// The A variants take the ANSI code page (UTF-8); a face name stored as
// code page 936 bytes is read as such.
TEST_F(TextTest, AnsiVariantsTakeUtf8) {
  Canvas a(120, 40), w(120, 40);
  LOGFONTA lfa;
  lfa.lfHeight = -12;
  lfa.lfWeight = FW_BOLD;
  lfa.lfCharSet = GB2312_CHARSET;
  // Two encodings of the same name: code page 936 first, then UTF-8. Both must end up as the same
  // two characters.
  for (const char* face : {"\xCB\xCE\xCC\xE5", "\xE5\xAE\x8B\xE4\xBD\x93"}) {
    std::strcpy(lfa.lfFaceName, face);
    HFONT f = CreateFontIndirectA(&lfa);
    LOGFONTW lfw;
    GetObjectW(f, sizeof lfw, &lfw);
    EXPECT_EQ(std::u16string(lfw.lfFaceName), u"\u5B8B\u4F53");
    EXPECT_EQ(lfw.lfWeight, FW_BOLD);
    LOGFONTA back;
    GetObjectA(f, sizeof back, &back);
    // Reading back through the A variant gives UTF-8 whichever encoding the name was supplied in.
    EXPECT_STREQ(back.lfFaceName, "\xE5\xAE\x8B\xE4\xBD\x93");
    SelectObject(a.dc, f);
    EXPECT_EQ(Face(a.dc), u"WenQuanYi Micro Hei");
    SelectObject(a.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
  for (Canvas* c : {&a, &w})
    SelectObject(c->dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tma;
  TEXTMETRICW tmw;
  ASSERT_TRUE(GetTextMetricsA(a.dc, &tma));
  ASSERT_TRUE(GetTextMetricsW(w.dc, &tmw));
  EXPECT_EQ(tma.tmHeight, tmw.tmHeight);
  EXPECT_EQ(tma.tmAscent, tmw.tmAscent);
  EXPECT_EQ(tma.tmExternalLeading, tmw.tmExternalLeading);
  EXPECT_EQ(tma.tmAveCharWidth, tmw.tmAveCharWidth);
  EXPECT_TRUE(tma.tmPitchAndFamily & TMPF_TRUETYPE);
  EXPECT_EQ(tma.tmCharSet, GB2312_CHARSET);
  SIZE sa, sw;
  // 1 + 3 + 3 = 7 bytes on the A side against 3 UTF-16 units on the W side, for the same text.
  ASSERT_TRUE(GetTextExtentPoint32A(a.dc, "A\xE4\xB8\xAD\xE6\x96\x87", 7, &sa));
  ASSERT_TRUE(GetTextExtentPoint32W(w.dc, u"A\u4E2D\u6587", 3, &sw));
  EXPECT_EQ(sa.cx, sw.cx);
  EXPECT_EQ(sa.cy, sw.cy);
  RECT ra{0, 0, 120, 40}, rw{0, 0, 120, 40};
  // One string covers three rules: the single "&" is a prefix and is dropped, "&&" shows one "&",
  // and "\r" starts a second line, hence the height of two lines below.
  int ha = DrawTextA(a.dc, "&\xE4\xB8\xAD\xE6\x96\x87 && x\ry", -1, &ra, 0);
  int hw = DrawTextW(w.dc, u"&\u4E2D\u6587 && x\ry", -1, &rw, 0);
  EXPECT_EQ(ha, hw);
  EXPECT_EQ(ha, 2 * tmw.tmHeight);
  EXPECT_EQ(std::vector<uint32_t>(a.bits, a.bits + 120 * 40),
            std::vector<uint32_t>(w.bits, w.bits + 120 * 40));
}

// Adds a canvas with the GUI font selected and that font's line height, so layout results can be
// stated as multiples of h_. Calc measures without drawing; tests that check pixels call DrawTextW
// themselves.
class DrawTextTest : public TextTest {
 protected:
  void SetUp() override {
    SelectObject(c_.dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm;
    GetTextMetricsW(c_.dc, &tm);
    h_ = tm.tmHeight;
  }
  // DT_CALCRECT result for a text in a rectangle of width `w`.
  RECT Calc(std::u16string_view text, UINT fmt, int w = 1000) {
    // The origin is away from zero so that a lost or doubled offset shows up. The rectangle starts
    // with no height, which DT_CALCRECT fills in; only the width limits the layout.
    RECT r{10, 5, 10 + w, 5};
    int h =
        DrawTextW(c_.dc, text.data(), int(text.size()), &r, fmt | DT_CALCRECT);
    // Checked on each measurement: the returned height and the calculated rectangle must agree.
    EXPECT_EQ(h, r.bottom - r.top);
    return r;
  }
  Canvas c_{200, 60};
  int h_ = 0;
};

TEST_F(DrawTextTest, CalcRectSingleLineAndPrefixes) {
  RECT r = Calc(u"File", DT_SINGLELINE);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right - r.left, Extent(c_.dc, u"File").cx);
  EXPECT_EQ(r.bottom - r.top, h_);
  // "&F" is an underlined F and not measured; "&&" is "&".
  EXPECT_EQ(Calc(u"&File", DT_SINGLELINE).right, r.right);
  // With DT_NOPREFIX the "&" is an ordinary character, so all five are measured.
  EXPECT_EQ(Calc(u"&File", DT_SINGLELINE | DT_NOPREFIX).right - 10,
            Extent(c_.dc, u"&File").cx);
  EXPECT_EQ(Calc(u"A&&B", DT_SINGLELINE).right - 10, Extent(c_.dc, u"A&B").cx);
}

TEST_F(DrawTextTest, PrefixUnderlinesItsCharacter) {
  RECT r{0, 0, 200, 60};
  SetBkMode(c_.dc, TRANSPARENT);
  DrawTextW(c_.dc, u"&File", -1, &r, DT_SINGLELINE);
  int fw = Extent(c_.dc, u"F").cx;
  int total = Extent(c_.dc, u"File").cx;
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc, &tm);
  // A row below the baseline is dark under F only.
  int row = -1;
  // Row tmAscent is the first below the baseline. The search starts one row further down and stops
  // at the first row that is black across the whole "F".
  for (int y = tm.tmAscent + 1; y < h_ && row < 0; ++y) {
    bool full = true;
    for (int x = 0; x < fw; ++x) full = full && c_.At(x, y) == kBlack;
    if (full) row = y;
  }
  ASSERT_GE(row, 0);
  // Starts one column past the "F" to leave room for its edge. Any ink further on would mean that
  // the underline runs under the rest of the word.
  for (int x = fw + 1; x < total; ++x) EXPECT_EQ(c_.At(x, row), kWhite) << x;
}

TEST_F(DrawTextTest, LineBreaksCrLfAndLoneCr) {
  int ab = Extent(c_.dc, u"ab").cx, wxyz = Extent(c_.dc, u"wxyz").cx;
  for (std::u16string_view text : {u"ab\rwxyz", u"ab\nwxyz", u"ab\r\nwxyz"}) {
    RECT r = Calc(text, 0);
    // "\r\n" must count as one break; as two it would give three lines.
    EXPECT_EQ(r.bottom - r.top, 2 * h_);
    // The rectangle takes the width of its widest line.
    EXPECT_EQ(r.right - r.left, std::max(ab, wxyz));
  }
  // Single line: no breaks.
  EXPECT_EQ(Calc(u"ab\rwxyz", DT_SINGLELINE).bottom - 5, h_);
}

TEST_F(DrawTextTest, WordBreakWrapsAtTheWidth) {
  int word = Extent(c_.dc, u"alpha beta").cx;
  RECT r = Calc(u"alpha beta gamma", DT_WORDBREAK, word + 2);
  EXPECT_EQ(r.bottom - r.top, 2 * h_);
  // The second line holds "gamma", and the space at the break adds nothing to the measured width
  // of the first.
  EXPECT_EQ(r.right - r.left, word);
  // Chinese text breaks between ideographs.
  int one = Extent(c_.dc, u"\u4E2D").cx;
  RECT z = Calc(u"\u4E2D\u6587\u4E2D\u6587\u4E2D", DT_WORDBREAK, 2 * one + 1);
  // Two ideographs fit on a line, so five split as 2 + 2 + 1, which is three lines.
  EXPECT_EQ(z.bottom - z.top, 3 * h_);
  EXPECT_EQ(z.right - z.left, 2 * one);
  // A word longer than the line breaks at the character that does not fit.
  int long_w = Extent(c_.dc, u"abcdefghij").cx;
  RECT lw = Calc(u"abcdefghij", DT_WORDBREAK, long_w / 2);
  EXPECT_GE(lw.bottom - lw.top, 2 * h_);
  EXPECT_LE(lw.right - lw.left, long_w / 2);
  // Counts the leading characters that fit in half the width. The first line must hold at least
  // that many, which gives a lower bound for the widest line.
  int fit = 0;
  while (Extent(c_.dc, std::u16string(u"abcdefghij").substr(0, fit + 1)).cx <=
         long_w / 2)
    ++fit;
  EXPECT_GE(lw.right - lw.left,
            Extent(c_.dc, std::u16string(u"abcdefghij").substr(0, fit)).cx);
}

TEST_F(DrawTextTest, EndEllipsisCutsAndCalcRectReturnsTheShortWidth) {
  std::u16string text = u"abcdefghijklmnop";
  // Half the full width forces a cut, and it also guarantees that the prefix search below ends
  // before the string does.
  int limit = Extent(c_.dc, text).cx / 2;
  RECT r = Calc(text, DT_SINGLELINE | DT_END_ELLIPSIS, limit);
  EXPECT_LE(r.right - r.left, limit);
  // The cut: the longest prefix that fits with "...".
  int dots = Extent(c_.dc, u"...").cx;
  size_t n = 0;
  while (Extent(c_.dc, text.substr(0, n + 1)).cx + dots <= limit) ++n;
  // The joined string is measured, so the returned width is that of the shortened text and not of
  // the limit.
  EXPECT_EQ(r.right - r.left, Extent(c_.dc, text.substr(0, n) + u"...").cx);
  // Text that fits is left alone.
  RECT fits = Calc(u"abc", DT_SINGLELINE | DT_END_ELLIPSIS, limit);
  EXPECT_EQ(fits.right - fits.left, Extent(c_.dc, u"abc").cx);
  // Nothing is drawn past the rectangle.
  RECT draw{0, 0, limit, 30};
  DrawTextW(c_.dc, text.data(), -1, &draw, DT_SINGLELINE | DT_END_ELLIPSIS);
  for (int y = 0; y < 30; ++y)
    for (int x = limit; x < 200; ++x) ASSERT_EQ(c_.At(x, y), kWhite);
}

TEST_F(DrawTextTest, WrappedTextTallerThanTheRectangleEndsWithEllipsis) {
  std::u16string text = u"aaa bbb ccc ddd eee fff";
  int w = Extent(c_.dc, u"aaa bbb").cx + 2;
  // Two and a half lines high. The text wraps to three lines, and with DT_EDITCONTROL the third,
  // which would show only in part, is left out.
  RECT r{0, 0, w, 2 * h_ + h_ / 2};
  DrawTextW(c_.dc, text.data(), -1, &r,
            DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL);
  // The same as the first line, then the rest cut with "..." on line two.
  Canvas want(200, 60);
  SelectObject(want.dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT l1{0, 0, w, h_}, l2{0, h_, w, 2 * h_};
  DrawTextW(want.dc, u"aaa bbb", -1, &l1, DT_SINGLELINE);
  // Line two gets all the remaining text rather than its wrapped part "ccc ddd", which is why it
  // overflows and ends in "...".
  DrawTextW(want.dc, u"ccc ddd eee fff", -1, &l2,
            DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(std::vector<uint32_t>(c_.bits, c_.bits + 200 * 60),
            std::vector<uint32_t>(want.bits, want.bits + 200 * 60));
  // Measuring is not cut: three lines.
  RECT m = Calc(text, DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL, w);
  EXPECT_EQ(m.bottom - m.top, 3 * h_);
}

TEST_F(DrawTextTest, PathEllipsisKeepsTheLastComponent) {
  std::u16string path = u"/home/reader/books/collection/novel.jar";
  // The least width that still shows the last component: "..." plus "/novel.jar".
  int tail = Extent(c_.dc, u"/novel.jar").cx + Extent(c_.dc, u"...").cx;
  RECT r = Calc(path, DT_SINGLELINE | DT_PATH_ELLIPSIS, tail + 20);
  EXPECT_LE(r.right - r.left, tail + 20);
  EXPECT_GE(r.right - r.left, tail);
  // Drawn: the longest head that fits, "...", then the last component.
  size_t n = 0;
  while (Extent(c_.dc, path.substr(0, n + 1)).cx + tail <= tail + 20) ++n;
  // The tail cancels out of the loop's condition, so n is the longest head that fits in the 20
  // spare pixels.
  std::u16string shown = path.substr(0, n) + u"..." + u"/novel.jar";
  EXPECT_EQ(r.right - r.left, Extent(c_.dc, shown).cx);
  Canvas want(200, 60);
  SelectObject(want.dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT d{0, 0, tail + 20, 30}, w = d;
  DrawTextW(c_.dc, path.data(), -1, &d, DT_SINGLELINE | DT_PATH_ELLIPSIS);
  DrawTextW(want.dc, shown.data(), -1, &w, DT_SINGLELINE);
  EXPECT_EQ(std::vector<uint32_t>(c_.bits, c_.bits + 200 * 60),
            std::vector<uint32_t>(want.bits, want.bits + 200 * 60));
  // When not even the last component fits, the end is cut instead.
  RECT tiny = Calc(path, DT_SINGLELINE | DT_PATH_ELLIPSIS, tail / 2);
  EXPECT_LE(tiny.right - tiny.left, tail / 2);
}

TEST_F(DrawTextTest, EmptyTextDrawsNothing) {
  RECT r{10, 5, 50, 40};
  // An empty wrapped text still returns one line height, although its rectangle collapses to
  // nothing.
  EXPECT_EQ(DrawTextW(c_.dc, u"", -1, &r, DT_CALCRECT | DT_WORDBREAK), h_);
  EXPECT_EQ(r, (RECT{10, 5, 10, 5}));
  RECT s{10, 5, 50, 40};
  DrawTextW(c_.dc, u"", 0, &s, DT_CALCRECT | DT_SINGLELINE);
  // In single-line mode the empty rectangle keeps the height of one line, unlike the wrapped case
  // above.
  EXPECT_EQ(s, (RECT{10, 5, 10, 5 + h_}));
  EXPECT_EQ(c_.Count(kWhite), 200 * 60);
}

TEST_F(DrawTextTest, AlignmentAndVerticalCentre) {
  RECT r{0, 0, 100, 40};
  SetBkMode(c_.dc, TRANSPARENT);
  int ret =
      DrawTextW(c_.dc, u"I", -1, &r, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
  int top = (40 - h_) / 2;
  // With vertical centring the result runs from the top of the rectangle to the bottom of the
  // text. For a line height of 16, top is (40 - 16) / 2 = 12 and the result is 28.
  EXPECT_EQ(ret, top + h_);
  int minx = 200, miny = 100, maxy = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (c_.At(x, y) != kWhite) {
        minx = std::min(minx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
      }
  // Right alignment puts the cell's right edge at 100, so the ink starts within about one
  // character width of it.
  EXPECT_GT(minx, 100 - Extent(c_.dc, u"I").cx - 2);
  EXPECT_LT(minx, 100);
  EXPECT_GE(miny, top);
  EXPECT_LT(maxy, top + h_);
}

TEST_F(DrawTextTest, NoClipAndExternalLeading) {
  RECT r{0, 0, 3, 30};
  SetBkMode(c_.dc, TRANSPARENT);
  DrawTextW(c_.dc, u"WWW", -1, &r, DT_SINGLELINE);
  int beyond = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 3; x < 200; ++x) beyond += c_.At(x, y) != kWhite;
  EXPECT_EQ(beyond, 0);
  // Drawn over the clipped text with the same rectangle. The counter is still 0 at this point, so
  // what it collects next is the ink that DT_NOCLIP lets through.
  DrawTextW(c_.dc, u"WWW", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  for (int y = 0; y < 30; ++y)
    for (int x = 3; x < 200; ++x) beyond += c_.At(x, y) != kWhite;
  EXPECT_GT(beyond, 10);
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc, &tm);
  RECT lead = Calc(u"a\nb", DT_EXTERNALLEADING);
  // The leading is added to both lines, the last one included.
  EXPECT_EQ(lead.bottom - lead.top, 2 * (h_ + tm.tmExternalLeading));
}

TEST_F(DrawTextTest, TabsExpand) {
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc, &tm);
  RECT r = Calc(u"a\tb", DT_SINGLELINE | DT_EXPANDTABS);
  // "a" is narrower than the first stop at eight average widths, so its own width drops out and
  // "b" starts exactly at the stop.
  EXPECT_EQ(r.right - r.left, 8 * tm.tmAveCharWidth + Extent(c_.dc, u"b").cx);
}

// DrawTextExW: the tab length in average character widths, margins taken
// off the sides (a calculated rectangle keeps them), the characters done.
TEST_F(DrawTextTest, DrawTextExTabLengthMarginsAndLengthDrawn) {
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc, &tm);
  DRAWTEXTPARAMS params;
  params.iTabLength = 3;
  params.iLeftMargin = 4;
  params.iRightMargin = 6;
  std::u16string_view text = u"a\tb";
  RECT r{10, 5, 200, 5};
  DrawTextExW(c_.dc, text.data(), -1, &r,
              DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT, &params);
  EXPECT_EQ(r.left, 10);
  // The tab stop counts from the left margin, not from the rectangle's edge. With an average width
  // of 6 this is 4 + 18 + the width of "b" + 6.
  EXPECT_EQ(r.right - r.left,
            4 + 3 * tm.tmAveCharWidth + Extent(c_.dc, u"b").cx + 6);
  EXPECT_EQ(params.uiLengthDrawn, 3u);
  // Drawn, the text starts after the left margin.
  c_.Fill(kWhite);
  RECT at{0, 0, 200, 60};
  DrawTextExW(c_.dc, u"W", 1, &at, DT_SINGLELINE, &params);
  int first = 200;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (c_.At(x, y) != kWhite) first = std::min(first, x);
  EXPECT_GE(first, 4);
  // Without an upper bound, a margin applied twice or scaled by the character width could pass.
  EXPECT_LT(first, 4 + tm.tmAveCharWidth);
  // A size that matches no known layout of the structure makes the call fail and return 0.
  params.cbSize = 0;
  EXPECT_EQ(DrawTextExW(c_.dc, u"W", 1, &at, DT_SINGLELINE, &params), 0);
}

// The ANSI forms take UTF-8 and answer as their Unicode forms do, with
// lengths in bytes.
TEST_F(DrawTextTest, AnsiFormsConvertThroughUtf8) {
  DRAWTEXTPARAMS w_params, a_params;
  RECT w_rect{0, 0, 300, 0}, a_rect{0, 0, 300, 0};
  int w_height = DrawTextExW(c_.dc, u"中文 text", -1, &w_rect,
                             DT_SINGLELINE | DT_CALCRECT, &w_params);
  int a_height = DrawTextExA(c_.dc, "中文 text", -1, &a_rect,
                             DT_SINGLELINE | DT_CALCRECT, &a_params);
  EXPECT_EQ(a_height, w_height);
  EXPECT_EQ(a_rect, w_rect);
  // Seven UTF-16 units: two ideographs, a space and four letters. In UTF-8 the ideographs take
  // three bytes each, so the A form reports 6 + 5 = 11.
  EXPECT_EQ(w_params.uiLengthDrawn, 7u);
  EXPECT_EQ(a_params.uiLengthDrawn, 11u);

  HFONT a = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                        0, 0, "宋体");
  HFONT w = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                        0, 0, u"宋体");
  LOGFONTW la, lw;
  ASSERT_TRUE(GetObjectW(a, sizeof la, &la));
  ASSERT_TRUE(GetObjectW(w, sizeof lw, &lw));
  EXPECT_EQ(std::u16string(la.lfFaceName), u"宋体");
  EXPECT_EQ(la.lfHeight, lw.lfHeight);
  EXPECT_EQ(la.lfWeight, FW_BOLD);
  DeleteObject(a);
  DeleteObject(w);
}

// Tabs go to the given stops from the origin: none, every eight average
// widths; one, every that many pixels; several, each in turn and then as
// with none. Width and height come back in one value.
TEST_F(DrawTextTest, TabbedTextFollowsItsStops) {
  TEXTMETRICW tm;
  GetTextMetricsW(c_.dc, &tm);
  const int b = Extent(c_.dc, u"b").cx;
  const int dflt = 8 * tm.tmAveCharWidth;
  const INT every[] = {50};
  const INT stops[] = {30, 70};
  struct Case {
    std::u16string_view text;
    int count;
    const INT* stops;
    int want;
  };
  // In the second case the stops at 50 and 100 put the last "b" at 100. In the third, the stops at
  // 30 and 70 are used up and the next tab goes to the first multiple of the default past 70 + b:
  // with a default of 48 and b = 7, (77 / 48 + 1) * 48 = 96.
  const Case cases[] = {
      {u"a\tb", 0, nullptr, dflt + b},
      {u"a\tb\tb", 1, every, 100 + b},
      {u"a\tb\tb\tb", 2, stops, ((70 + b) / dflt + 1) * dflt + b},
      {u"ab", 2, stops, Extent(c_.dc, u"ab").cx},
  };
  for (const Case& t : cases) {
    DWORD e = GetTabbedTextExtentW(c_.dc, t.text.data(), int(t.text.size()),
                                   t.count, t.stops);
    // The low word carries the width, the high word the height.
    EXPECT_EQ(int(LOWORD(e)), t.want) << int(t.text.size());
    EXPECT_EQ(int(HIWORD(e)), h_);
  }
  // Drawn at x = 20 with the origin at 0, the first stop (30) is 10 pixels
  // on; the opaque background covers the gap.
  c_.Fill(kWhite);
  SetBkMode(c_.dc, OPAQUE);
  SetBkColor(c_.dc, kRed);
  LONG drawn = TabbedTextOutW(c_.dc, 20, 0, u"\tb", 2, 2, stops, 0);
  // The width is counted from the starting x of 20, not from the tab origin: 10 pixels of gap plus
  // "b".
  EXPECT_EQ(int(LOWORD(drawn)), 10 + b);
  EXPECT_EQ(c_.At(25, 2), kRed);
  EXPECT_EQ(c_.At(19, 2), kWhite);
  // "b" ends at 30 + b, so this column lies just past the painted area, as column 19 lies just
  // before it.
  EXPECT_EQ(c_.At(31 + b, 2), kWhite);
}

// A parent that shifted the viewport (or the window origin) moves every
// pixel of the layout, prefix underlines, ellipses and clipping included.
TEST_F(DrawTextTest, LayoutFollowsAShiftedViewport) {
  struct Case {
    std::u16string_view text;
    UINT fmt;
  };
  const Case cases[] = {
      {u"&File and &more", DT_SINGLELINE | DT_VCENTER},
      {u"one two three four five six seven", DT_WORDBREAK | DT_CENTER},
      {u"a very long title that is cut", DT_SINGLELINE | DT_END_ELLIPSIS},
      {u"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587",
       DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL | DT_RIGHT},
      {u"x\ty\rline two", DT_EXPANDTABS},
  };
  for (const Case& k : cases) {
    Canvas a(200, 60), b(200, 60), w(200, 60);
    for (Canvas* c : {&a, &b, &w}) {
      SelectObject(c->dc, GetStockObject(DEFAULT_GUI_FONT));
      SetBkColor(c->dc, kBlue);
    }
    // Both shifts take logical (3, 2) to device (10, 7): the viewport origin adds 7 and 5, and the
    // window origin subtracts -7 and -5. The third canvas has no shift and uses those device
    // coordinates directly.
    SetViewportOrgEx(a.dc, 7, 5, nullptr);
    SetWindowOrgEx(w.dc, -7, -5, nullptr);
    RECT ra{3, 2, 83, 2 + 2 * h_}, rw = ra;
    RECT rb{10, 7, 90, 7 + 2 * h_};
    int ha = DrawTextW(a.dc, k.text.data(), -1, &ra, k.fmt);
    int hw = DrawTextW(w.dc, k.text.data(), -1, &rw, k.fmt);
    int hb = DrawTextW(b.dc, k.text.data(), -1, &rb, k.fmt);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(hw, hb);
    // Guards the comparisons below, which would also pass if all three canvases had stayed blank.
    EXPECT_GT(b.Count(kBlue), 0);
    EXPECT_EQ(std::vector<uint32_t>(a.bits, a.bits + 200 * 60),
              std::vector<uint32_t>(b.bits, b.bits + 200 * 60));
    EXPECT_EQ(std::vector<uint32_t>(w.bits, w.bits + 200 * 60),
              std::vector<uint32_t>(b.bits, b.bits + 200 * 60));
  }
}

}  // namespace
}  // namespace qs
