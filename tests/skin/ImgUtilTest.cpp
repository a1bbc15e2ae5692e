// Colour, blend and gradient routines, and the pixel-wise bitmap routines.
#include "SkinTestSupport.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "skin/ImgUtil.h"

namespace qs {
namespace {

// Pins down exact integer results of the colour arithmetic, the gradient tables and their cache,
// gradient filling and the whole-bitmap routines. Two byte orders meet here: colours passed to the
// drawing and bitmap routines are 0x00BBGGRR, while Px and the pixel lambda return 0x00RRGGBB, so
// red and blue look swapped in the expected values. Tests that draw or load bitmaps run on this
// fixture, the purely arithmetic ones without it.
class ImgUtilTest : public SkinTest {};

// The weight is the first colour's share. At 150 white keeps 85 %, 216.75, rounded to 217 = 0xD9;
// at 100 it keeps 90 %, 229.5, rounded to 230 = 0xE6.
TEST(BlendTest, BlendColorsAndSaturation) {
  struct Blend {
    TColor first, second;
    int weight;
    TColor want;
  } blends[] = {
      {clBlack, clWhite, 150, 0xD9D9D9},  // 15.0 % black in white
      {clBlack, clWhite, 50, 0x808080},   // half and half, rounded
      {clBlack, clWhite, 99, 0x030303},   // percent up to 99 ...
      {clBlack, clWhite, 100, 0xE6E6E6},  // ... per mille from 100
      {clBlack, clWhite, 0, clWhite},    {clBlack, clWhite, 1000, clBlack},
      {clBlack, clWhite, 1500, clBlack},  // beyond the scale: the end
      {clBlack, clWhite, -5, clWhite},   {0x0000FF, 0xFF0000, 50, 0x800080},
  };
  for (const Blend& b : blends) {
    SCOPED_TRACE(b.weight);
    EXPECT_EQ(BlendColors(b.first, b.second, b.weight), b.want);
  }
  EXPECT_EQ(ColorSaturation(0x203040), 200);  // dark: 200 whatever the hue
  EXPECT_EQ(ColorSaturation(0x9F009F), 200);
  EXPECT_EQ(ColorSaturation(clWhite), 0);
  EXPECT_EQ(ColorSaturation(0x0000FF), 255);
  EXPECT_EQ(ColorSaturation(0x8080FF), 127);  // 255 x 127 / 255
}

TEST(GradientTest, TablesAndTheirCache) {
  TGradientCache cache;
  // One line is the colour halfway, halved towards zero either way.
  EXPECT_EQ(cache.GradientTable(1, 0x000000, 0x0000FF)[0], 0x00007Fu);
  // 255 + (-255 / 2) = 255 - 127 = 128, hence 0x80 here and 0x7F the other way.
  EXPECT_EQ(cache.GradientTable(1, 0x0000FF, 0x000000)[0], 0x000080u);
  EXPECT_EQ(cache.GradientTable(3, 0x000000, 0xFFFFFF),
            (std::vector<COLORREF>{0x000000, 0x808080, 0xFFFFFF}));
  EXPECT_THROW(cache.GradientTable(0, 0, 0), EAssertionFailed);

  TGradientCache fresh;
  for (int n = 2; n < 2 + TGradientCache::kSlots; ++n) {
    fresh.GradientTable(n, 0, 0xFFFFFF);
    EXPECT_EQ(fresh.LastSlot(), n - 2);
  }
  // A hit reports the slot it was found in but does not renew the entry: the next new table still
  // evicts this one, so slots are reused in the order they were filled.
  fresh.GradientTable(2, 0, 0xFFFFFF);  // cached
  EXPECT_EQ(fresh.LastSlot(), 0);
  fresh.GradientTable(40, 0, 0xFFFFFF);  // the 17th evicts the oldest
  EXPECT_EQ(fresh.LastSlot(), 0);
  fresh.GradientTable(2, 0, 0xFFFFFF);  // gone: made again in the next slot
  EXPECT_EQ(fresh.LastSlot(), 1);
  fresh.GradientTable(40, 0, 0xFFFFFF);
  EXPECT_EQ(fresh.LastSlot(), 0);
}

TEST_F(ImgUtilTest, GradientFillDrawsOnlyVisibleLines) {
  Canvas s(4, 6, RGB(1, 2, 3));
  GradientFill(s.dc, RECT{0, 0, 4, 1}, 0x000000, true, 0xFF0000);
  EXPECT_EQ(Px(s, 0, 0), 0x00007Fu);  // one line: halfway (0x00BBGGRR in)
  IntersectClipRect(s.dc, 0, 2, 4, 4);
  // The colours are spread over all five rows, not just the clipped ones: row 2 is the second of
  // five, 255 / 4 = 63.75, rounded to 0x40.
  GradientFill(s.dc, RECT{0, 1, 4, 6}, clBlack, true, clWhite);
  EXPECT_EQ(Px(s, 3, 1), 0x010203u);  // clipped away
  EXPECT_EQ(Px(s, 3, 2), 0x404040u);
  EXPECT_EQ(Px(s, 3, 3), 0x808080u);
  EXPECT_EQ(Px(s, 3, 4), 0x010203u);
  SelectClipRgn(s.dc, nullptr);
  GradientFill(s.dc, RECT{0, 0, 4, 6}, clBlack, false, clWhite);
  EXPECT_EQ(Px(s, 0, 5), 0x000000u);
  EXPECT_EQ(Px(s, 3, 0), 0xFFFFFFu);
  // No pixel is checked; a rectangle of zero width only has to return without throwing.
  GradientFill(s.dc, RECT{2, 0, 2, 6}, clWhite, false, clWhite);  // empty
}

TEST_F(ImgUtilTest, PixelRoutines) {
  // 3 x 2: magenta, red, green / blue, grey, white.
  const uint32_t px[] = {0xFF00FF, 0xFF0000, 0x00FF00,
                         0x0000FF, 0x102030, 0xFFFFFF};
  TMemoryStream stream;
  stream.WriteBuffer(skinpack::Bmp24(3, 2, px));
  auto load = [&] {
    auto b = std::make_unique<TBitmap>();
    // Rewinding lets each routine start from the same untouched picture.
    stream.SetPosition(0);
    b->LoadFromStream(stream);
    return b;
  };
  auto pixel = [](TBitmap* b, int x, int y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 |
           uint32_t(row[3 * x + 2]) << 16;  // 0x00RRGGBB
  };
  auto b = load();
  ReplaceMagenta(b.get(), TColor(0x563412));  // 0x00BBGGRR
  EXPECT_EQ(pixel(b.get(), 0, 0), 0x123456u);
  EXPECT_EQ(pixel(b.get(), 1, 0), 0xFF0000u);
  b = load();
  MirrorHorizontal(b.get());
  EXPECT_EQ(pixel(b.get(), 0, 0), 0x00FF00u);
  EXPECT_EQ(pixel(b.get(), 2, 1), 0x0000FFu);
  b = load();
  FlipVertical(b.get());
  EXPECT_EQ(pixel(b.get(), 0, 0), 0x0000FFu);
  EXPECT_EQ(pixel(b.get(), 2, 1), 0x00FF00u);
  b = load();
  Grayscale(b.get());
  EXPECT_EQ(pixel(b.get(), 0, 0), 0xAAAAAAu);  // (255 + 0 + 255) / 3
  // The plain mean of the channels, (0x10 + 0x20 + 0x30) / 3 = 0x20, with no weighting by
  // brightness.
  EXPECT_EQ(pixel(b.get(), 1, 1), 0x202020u);
  // A bitmap without rows must pass through both routines and stay empty.
  TBitmap empty;
  Grayscale(&empty);
  FlipVertical(&empty);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace qs
