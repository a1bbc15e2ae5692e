#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Streams.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

class GraphicsTest : public ::testing::Test {
 protected:
  Gdi gdi_;
  Gdi::Scope scope_{gdi_};
};

// A top-down 32-bit DIB in a memory DC, as a foreign DC to bind canvases to.
struct Surface32 {
  Surface32(int w, int h) : width(w) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Surface32() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const {
    uint32_t px = bits[y * width + x];
    return RGB(BYTE(px >> 16), BYTE(px >> 8), BYTE(px));
  }
  int width;
  HBITMAP bitmap;
  uint32_t* bits;
  HDC dc;
  HGDIOBJ old;
};

TEST_F(GraphicsTest, GraphicsObjectsAnnounceChangesAndRemakeHandles) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &font);
    ++changes;
  };
  HFONT before = font.Handle();
  ASSERT_NE(before, nullptr);
  font.SetStyle({fsBold});
  EXPECT_EQ(changes, 1);
  LOGFONTW lf;
  ASSERT_EQ(GetObjectW(font.Handle(), sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  font.SetStyle({fsBold});  // no change, no news
  EXPECT_EQ(changes, 1);
  font.SetSize(12);
  EXPECT_EQ(font.Height(), -16);
  EXPECT_EQ(font.Size(), 12);

  // A font taken from a handle, and copied with Assign.
  TFont other;
  other.SetHandle(font.Handle());
  EXPECT_EQ(other.Height(), -16);
  EXPECT_TRUE(other.Style().Contains(fsBold));
  TFont copy;
  copy.SetColor(clRed);
  copy.Assign(&font);
  EXPECT_EQ(copy.Color(), font.Color());
  EXPECT_EQ(copy.Name(), font.Name());
  TBrush brush;
  EXPECT_THROW(copy.Assign(&brush), EConvertError);

  // The same objects by name, as a skin reads them.
  EXPECT_EQ(GetSetProp(font, "Style", true), "[fsBold]");
  EXPECT_TRUE(SetPropValue(font, "style", "[fsItalic]"));
  EXPECT_TRUE(font.Style() == TFontStyles{fsItalic});
  EXPECT_TRUE(SetPropValue(brush, "Style", "bsClear"));
  EXPECT_EQ(brush.Style(), bsClear);
  EXPECT_EQ(GetStrProp(font, "Name"), "\xE5\xAE\x8B\xE4\xBD\x93");
}

TEST_F(GraphicsTest, ColorToRgbResolvesSystemColours) {
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindow), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(clBtnFace & 0xFF, COLOR_BTNFACE);
  EXPECT_EQ(ColorToRGB(clFuchsia), RGB(255, 0, 255));
  EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
}

TEST_F(GraphicsTest, CanvasBoundToAForeignDcDrawsAndGivesItBack) {
  Surface32 s(10, 10);
  HGDIOBJ dc_font = GetCurrentObject(s.dc, OBJ_FONT);
  HGDIOBJ dc_brush = GetCurrentObject(s.dc, OBJ_BRUSH);
  {
    TCanvas canvas;
    canvas.SetHandle(s.dc);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(s.At(2, 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(s.At(7, 7), RGB(255, 255, 255));
    // A change of the brush after selection is picked up by the next call.
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(5, 5, 10, 10));
    EXPECT_EQ(s.At(7, 7), RGB(255, 0, 0));
    canvas.Pen()->SetColor(clBlue);
    canvas.MoveTo(0, 9);
    canvas.LineTo(5, 9);
    EXPECT_EQ(s.At(2, 9), RGB(0, 0, 255));
    EXPECT_EQ(canvas.PenPos(), Point(5, 9));
    canvas.SetPixels(9, 0, clLime);
    EXPECT_EQ(canvas.Pixels(9, 0), clLime);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), canvas.Brush()->Handle());
    canvas.SetHandle(nullptr);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), dc_font);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), dc_brush);
    EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
  }
  // Asking for the handle selects everything, so direct calls see the font.
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  canvas.Font()->SetHeight(-20);
  TEXTMETRICW tm;
  GetTextMetricsW(canvas.Handle(), &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  EXPECT_GT(canvas.TextWidth(u"书名"), canvas.TextWidth("a"));
}

TEST_F(GraphicsTest, ClearBrushLeavesTheBackgroundUnderText) {
  Surface32 s(40, 20);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  canvas.Brush()->SetColor(clYellow);
  canvas.TextOut(0, 0, "W");
  EXPECT_EQ(s.At(0, 0), RGB(255, 255, 0));  // opaque cell background
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(20, 0, "W");
  EXPECT_EQ(s.At(20, 0), RGB(255, 255, 255));
  EXPECT_GT(canvas.PenPos().x, 20);
}

TEST_F(GraphicsTest, BitmapKeepsPixelsAcrossSizeAndFormat) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  bitmap.SetSize(4, 3);
  ASSERT_FALSE(bitmap.Empty());
  bitmap.Canvas()->SetPixels(0, 0, clRed);
  bitmap.Canvas()->SetPixels(3, 2, clBlue);
  for (TPixelFormat f : {pf24bit, pf8bit, pf32bit, pf4bit, pfDevice}) {
    bitmap.SetPixelFormat(f);
    SCOPED_TRACE(int(f));
    EXPECT_EQ(bitmap.PixelFormat(), f);
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(3, 2), clBlue);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clWhite);
  }
  bitmap.SetSize(6, 2);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clRed);
  EXPECT_EQ(bitmap.Canvas()->Pixels(5, 1), clWhite);

  // Row 0 is the top row though sections are stored bottom-up.
  bitmap.SetPixelFormat(pf32bit);
  auto* top = static_cast<uint32_t*>(bitmap.ScanLine(0));
  EXPECT_EQ(top[0] & 0xFFFFFF, 0xFF0000u);  // BGRX red
  top[1] = 0x0000FF00;                      // green, written directly
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 0), clLime);
  EXPECT_THROW(bitmap.ScanLine(2), EInvalidGraphicOperation);

  TBitmap copy;
  copy.Assign(&bitmap);
  EXPECT_EQ(copy.Width(), 6);
  EXPECT_EQ(copy.PixelFormat(), pf32bit);
  EXPECT_EQ(copy.Canvas()->Pixels(1, 0), clLime);
  EXPECT_NE(copy.Handle(), bitmap.Handle());
}

TEST_F(GraphicsTest, TransparentBitmapDrawsWithoutItsKeyColour) {
  TBitmap bitmap;
  bitmap.SetSize(3, 3);
  bitmap.Canvas()->Brush()->SetColor(clFuchsia);
  bitmap.Canvas()->FillRect(Rect(0, 0, 3, 3));
  bitmap.Canvas()->SetPixels(1, 1, clBlack);
  EXPECT_EQ(bitmap.TransparentColor(), clFuchsia);  // the bottom-left pixel

  // The mask is 1 where the key colour is.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap.MaskHandle());
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);

  Surface32 s(3, 3);
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  bitmap.SetTransparent(true);
  canvas.Draw(0, 0, &bitmap);
  EXPECT_EQ(s.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(s.At(1, 1), RGB(0, 0, 0));
  bitmap.SetTransparent(false);
  canvas.Draw(0, 0, &bitmap);
  EXPECT_EQ(s.At(0, 0), RGB(255, 0, 255));
}

// ---- BMP files built by hand: 2 x 2 images of red, green / blue, white
// (top row first), stored at every depth and encoding.

void Le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// File header, a 40-byte (or `header_size`) info header, then `table`
// (palette or masks) and `rows`.
std::vector<uint8_t> Bmp(int bpp, uint32_t compression,
                         const std::vector<uint8_t>& table,
                         const std::vector<uint8_t>& rows, int height = 2,
                         uint32_t header_size = 40,
                         const std::vector<uint8_t>& header_tail = {}) {
  std::vector<uint8_t> b{'B', 'M'};
  uint32_t offset = 14 + header_size + uint32_t(table.size());
  Le(b, offset + uint32_t(rows.size()), 4);
  Le(b, 0, 4);
  Le(b, offset, 4);
  Le(b, header_size, 4);
  Le(b, 2, 4);                 // width
  Le(b, uint32_t(height), 4);  // height (negative: top-down)
  Le(b, 1, 2);                 // planes
  Le(b, uint32_t(bpp), 2);     // bits per pixel
  Le(b, compression, 4);
  Le(b, uint32_t(rows.size()), 4);
  Le(b, 0, 4);
  Le(b, 0, 4);
  Le(b, 0, 4);  // colours used: all of the depth
  Le(b, 0, 4);
  b.insert(b.end(), header_tail.begin(), header_tail.end());
  b.resize(14 + header_size, 0);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Palette: 0 red, 1 green, 2 blue, 3 white (BGR0 quads), padded to `n`.
std::vector<uint8_t> Palette(int n) {
  static constexpr uint8_t kQuads[16] = {0,   0, 255, 0, 0,   255, 0,   0,
                                         255, 0, 0,   0, 255, 255, 255, 0};
  std::vector<uint8_t> p(size_t(n) * 4, 0);
  std::copy_n(kQuads, std::min(p.size(), sizeof kQuads), p.begin());
  return p;
}

std::vector<uint8_t> CoreBmp8() {
  // A 12-byte core header with RGB triples.
  std::vector<uint8_t> b{'B', 'M'};
  uint32_t offset = 14 + 12 + 256 * 3;
  Le(b, offset + 8, 4);
  Le(b, 0, 4);
  Le(b, offset, 4);
  Le(b, 12, 4);
  Le(b, 2, 2);  // width
  Le(b, 2, 2);  // height
  Le(b, 1, 2);
  Le(b, 8, 2);
  std::vector<uint8_t> triples = {0,   0, 255, 0,   255, 0,
                                  255, 0, 0,   255, 255, 255};
  triples.resize(256 * 3, 0);
  b.insert(b.end(), triples.begin(), triples.end());
  std::vector<uint8_t> rows = {2, 3, 0, 0, 0, 1, 0, 0};
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST_F(GraphicsTest, BitmapLoadsEveryBmpDepthAndEncoding) {
  // Rows bottom-up: blue, white first; then red, green.
  std::vector<uint8_t> masks565 = {0x00, 0xF8, 0,    0,    0xE0, 0x07,
                                   0,    0,    0x1F, 0x00, 0,    0};
  // V5 header with R, G, B, A masks in the header, 32 bits as RGBA bytes.
  std::vector<uint8_t> v5_masks;
  Le(v5_masks, 0x000000FF, 4);
  Le(v5_masks, 0x0000FF00, 4);
  Le(v5_masks, 0x00FF0000, 4);
  Le(v5_masks, 0xFF000000, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    TPixelFormat format;
    // Top left, top right, bottom left, bottom right.
    std::array<TColor, 4> pixels = {clRed, clLime, clBlue, clWhite};
  } cases[] = {
      // Rows 01 (bottom) and 10 (top) in black and white, and in red and
      // white (kept in 8 bits, as 1-bit bitmaps are black and white).
      {"1 bit",
       Bmp(1, 0, {0, 0, 0, 0, 255, 255, 255, 0},
           {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
       pf1bit,
       {clWhite, clBlack, clBlack, clWhite}},
      {"1 bit coloured",
       Bmp(1, 0, {0, 0, 255, 0, 255, 255, 255, 0},
           {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
       pf8bit,
       {clWhite, clRed, clRed, clWhite}},
      {"4 bits", Bmp(4, 0, Palette(16), {0x23, 0, 0, 0, 0x01, 0, 0, 0}),
       pf4bit},
      {"8 bits", Bmp(8, 0, Palette(256), {2, 3, 0, 0, 0, 1, 0, 0}), pf8bit},
      {"8 bits top-down", Bmp(8, 0, Palette(256), {0, 1, 0, 0, 2, 3, 0, 0}, -2),
       pf8bit},
      {"16 bits 555",
       Bmp(16, 0, {},
           {0x1F, 0x00, 0xFF, 0x7F,    // blue, white
            0x00, 0x7C, 0xE0, 0x03}),  // red, green
       pf24bit},
      {"16 bits 565",
       Bmp(16, 3, masks565, {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}),
       pf24bit},
      {"24 bits",
       Bmp(24, 0, {},
           {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}),
       pf24bit},
      {"32 bits",
       Bmp(32, 0, {},
           {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}),
       pf32bit},
      {"32 bits V5 RGBA",
       Bmp(32, 3, {},
           {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255},
           2, 124, v5_masks),
       pf32bit},
      // A run of one blue, one white; end of line; then one red, one green;
      // end of image.
      {"RLE8", Bmp(8, 1, Palette(256), {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1}),
       pf8bit},
      // A run of two alternating nibbles (blue, white); end of line; three
      // pixels given absolutely (red, green, and a red past the edge).
      {"RLE4",
       Bmp(4, 2, Palette(16), {2, 0x23, 0, 0, 0, 3, 0x01, 0x00, 0, 0, 0, 1}),
       pf8bit},
      {"core header", CoreBmp8(), pf8bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream;
    stream.WriteBuffer(c.file);
    stream.SetPosition(0);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    TCanvas* canvas = bitmap.Canvas();
    EXPECT_EQ(canvas->Pixels(0, 0), c.pixels[0]);
    EXPECT_EQ(canvas->Pixels(1, 0), c.pixels[1]);
    EXPECT_EQ(canvas->Pixels(0, 1), c.pixels[2]);
    EXPECT_EQ(canvas->Pixels(1, 1), c.pixels[3]);
  }
}

TEST_F(GraphicsTest, DamagedBitmapsAreRefused) {
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {'B', 'M', 0, 0},
      Bmp(16, 0, {}, {0x1F, 0x00}),  // rows cut short
      Bmp(24, 0, {}, std::vector<uint8_t>(15)),
      Bmp(8, 2, Palette(256), {1, 2, 0, 1}),  // RLE4 code on 8 bits
  };
  for (auto& file : bad) {
    TMemoryStream stream;
    stream.WriteBuffer(file);
    stream.SetPosition(0);
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphic);
    EXPECT_TRUE(bitmap.Empty());
  }
  // Runs and deltas that overrun the image are clipped, not written past it:
  // 255 blue pixels, a delta far outside, a white run, no end marker.
  std::vector<uint8_t> overrun =
      Bmp(8, 1, Palette(256), {255, 2, 0, 2, 200, 200, 3, 3});
  TMemoryStream stream;
  stream.WriteBuffer(overrun);
  stream.SetPosition(0);
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  EXPECT_EQ(bitmap.Canvas()->Pixels(0, 1), clBlue);
  EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clBlue);
}

TEST_F(GraphicsTest, BitmapRoundTripsThroughAStreamAndLoadsByName) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(3, 2);
  bitmap.Canvas()->SetPixels(2, 1, clTeal);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  stream.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(stream);
  EXPECT_EQ(back.PixelFormat(), pf24bit);
  EXPECT_EQ(back.Canvas()->Pixels(2, 1), clTeal);

  TBitmap named;
  named.LoadFromResourceName(nullptr, "DEDUVUREROV");
  EXPECT_FALSE(named.Empty());
  EXPECT_THROW(named.LoadFromResourceName(nullptr, "NO_SUCH_BITMAP"),
               EResNotFound);
}

}  // namespace
}  // namespace qs
