// Element drawing: nine pieces, three pieces, single frames, transparency,
// regions and rotations, on frames of flat colours.
#include "SkinTestSupport.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Streams.h"
#include "skin/SkinDraw.h"

namespace qs {
namespace {

std::unique_ptr<TBitmap> Load(const std::vector<uint8_t>& bmp) {
  TMemoryStream s;
  s.WriteBuffer(bmp);
  s.SetPosition(0);
  auto b = std::make_unique<TBitmap>();
  b->LoadFromStream(s);
  return b;
}

// A 3 x 3 frame of nine colours a..i (row by row).
const uint32_t kNine[9] = {0xA00000, 0xB00000, 0xC00000, 0xD00000, 0xE00000,
                           0xF00000, 0x0A0000, 0x0B0000, 0x0C0000};
const std::map<uint32_t, char> kNames = {
    {0xA00000, 'a'}, {0xB00000, 'b'}, {0xC00000, 'c'}, {0xD00000, 'd'},
    {0xE00000, 'e'}, {0xF00000, 'f'}, {0x0A0000, 'g'}, {0x0B0000, 'h'},
    {0x0C0000, 'i'}, {0x00FF00, 'x'}, {0xFFFFFF, '.'}, {0xFF00FF, 'm'},
    {0x123456, '#'}};

// Two 3 x 3 frames side by side: frame 1 all green, frame 2 the nine.
std::unique_ptr<TBitmap> NineStrip() {
  return Load(PaintedBmp(6, 3, [](int x, int y) {
    return x < 3 ? 0x00FF00u : kNine[y * 3 + (x - 3)];
  }));
}

class SkinDrawTest : public SkinTest {};

TEST_F(SkinDrawTest, NinePiecesStretchEdgesAndKeepCorners) {
  auto strip = NineStrip();
  auto out = RenderElement(RECT{5, 5, 15, 12}, strip.get(), RECT{1, 1, 1, 1},
                           false, false, 2, 2);
  ASSERT_EQ(out->Width(), 10);
  ASSERT_EQ(out->Height(), 7);
  Canvas s(10, 7);
  BitBlt(s.dc, 0, 0, 10, 7, out->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Letters(s, kNames),
            "abbbbbbbbc\n"
            "deeeeeeeef\n"
            "deeeeeeeef\n"
            "deeeeeeeef\n"
            "deeeeeeeef\n"
            "deeeeeeeef\n"
            "ghhhhhhhhi\n");
  // Straight onto a DC, the same pixels, inside the rectangle only.
  Canvas d(12, 9, RGB(0x12, 0x34, 0x56));
  DrawElement(d.dc, RECT{1, 1, 11, 8}, strip.get(), false, false, false, 2, 2,
              RECT{1, 1, 1, 1});
  EXPECT_EQ(Letters(d, kNames),
            "############\n"
            "#abbbbbbbbc#\n"
            "#deeeeeeeef#\n"
            "#deeeeeeeef#\n"
            "#deeeeeeeef#\n"
            "#deeeeeeeef#\n"
            "#deeeeeeeef#\n"
            "#ghhhhhhhhi#\n"
            "############\n");
}

TEST_F(SkinDrawTest, MarginsTooWideForTheTargetAreDropped) {
  // A 10-pixel target with margins of 6 and 6: the frame is stretched whole
  // across; the top and bottom margins still hold.
  auto strip = Load(PaintedBmp(20, 3, [](int x, int y) {
    return x < 6 ? kNine[y * 3] : x < 14 ? kNine[y * 3 + 1] : kNine[y * 3 + 2];
  }));
  auto out = RenderElement(RECT{0, 0, 10, 3}, strip.get(), RECT{6, 0, 6, 0},
                           false, false, 1, 1);
  Canvas s(10, 3);
  BitBlt(s.dc, 0, 0, 10, 3, out->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Letters(s, kNames),
            "aaabbbbccc\n"
            "dddeeeefff\n"
            "ggghhhhiii\n");
}

TEST_F(SkinDrawTest, TiledCentreRepeatsAndStackedFramesCut) {
  // Two stacked 4 x 3 frames; frame 2's centre (2 x 1) is two colours.
  auto strip = Load(PaintedBmp(4, 6, [](int x, int y) {
    if (y < 3) return 0x00FF00u;
    if (y == 4 && (x == 1 || x == 2)) return x == 1 ? 0xE00000u : 0xF00000u;
    return 0xA00000u;
  }));
  auto tiled = RenderElement(RECT{0, 0, 9, 3}, strip.get(), RECT{1, 1, 1, 1},
                             true, true, 2, 2);
  Canvas s(9, 3);
  BitBlt(s.dc, 0, 0, 9, 3, tiled->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Letters(s, kNames),
            "aaaaaaaaa\n"
            "aefefefea\n"
            "aaaaaaaaa\n");
  auto stretched = RenderElement(RECT{0, 0, 9, 3}, strip.get(),
                                 RECT{1, 1, 1, 1}, true, false, 2, 2);
  BitBlt(s.dc, 0, 0, 9, 3, stretched->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Px(s, 1, 1), 0xE00000u);
  EXPECT_EQ(Px(s, 7, 1), 0xF00000u);
  EXPECT_EQ(Px(s, 0, 1), 0xA00000u);
}

TEST_F(SkinDrawTest, HostileGeometryDrawsSomethingSaneOrNothing) {
  auto strip = NineStrip();
  struct Case {
    const char* name;
    int frames, index;
    RECT margins;
    bool tile;
  } cases[] = {
      {"no frames", 0, 1, {1, 1, 1, 1}, false},
      {"negative frames", -3, 1, {1, 1, 1, 1}, false},
      {"a million frames", 1000000, 2, {1, 1, 1, 1}, false},
      {"negative margins", 2, 2, {-5, -5, -5, -5}, false},
      {"margins the whole frame, tiled", 2, 2, {2, 2, 1, 1}, true},
      {"margins beyond the frame", 2, 2, {100, 100, 100, 100}, true},
      {"index past the strip", 2, 9, {1, 1, 1, 1}, false},
      {"index below 1", 2, -4, {1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (RECT target : {RECT{0, 0, 1, 1}, RECT{0, 0, 7, 5}, RECT{0, 0, 64, 64},
                        RECT{0, 0, 0, 9}}) {
      auto out = RenderElement(target, strip.get(), c.margins, false, c.tile,
                               c.frames, c.index);
      EXPECT_EQ(out->Width(), target.right);
      Canvas s(64, 64);
      DrawElement(s.dc, target, strip.get(), false, c.tile, true, c.frames,
                  c.index, c.margins);
      StretchThreePart(s.dc, target, strip.get(), false, c.frames, c.index,
                       c.margins);
      DrawStripFrame(s.dc, target, strip.get(), true, c.frames, c.index);
    }
  }
  // An index past the strip draws the last frame; a count past the strip's
  // length draws one-pixel frames.
  Canvas s(3, 3);
  DrawStripFrame(s.dc, RECT{0, 0, 3, 3}, strip.get(), false, 2, 9);
  EXPECT_EQ(Px(s, 1, 1), kNine[4]);
  DrawStripFrame(s.dc, RECT{0, 0, 3, 3}, strip.get(), false, 1000000, 4);
  EXPECT_EQ(Px(s, 1, 1), kNine[3]);  // column 3 of the strip: a, d, g
  // Nothing for an inverted rectangle or an empty bitmap.
  Canvas t(4, 4);
  DrawElement(t.dc, RECT{3, 3, 1, 1}, strip.get(), false, false, false, 2, 2,
              RECT{});
  TBitmap empty;
  DrawElement(t.dc, RECT{0, 0, 4, 4}, &empty, false, false, false, 1, 1,
              RECT{});
  TCanvas canvas;
  canvas.SetHandle(t.dc);
  TileBitmap(&canvas, RECT{2, 2, 2, 3}, strip.get(), RECT{0, 0, 4, 4});
  canvas.SetHandle(nullptr);
  EXPECT_EQ(Letters(t, kNames), "....\n....\n....\n....\n");
}

TEST_F(SkinDrawTest, TransparentPixelsLeaveTheBackground) {
  auto b = Load(PaintedBmp(
      4, 2, [](int x, int) { return x % 2 ? 0xFF00FFu : 0xA00000u; }));
  Canvas s(6, 3, RGB(0x12, 0x34, 0x56));
  DrawTransparent(s.dc, RECT{1, 1, 6, 3}, b.get(), 0xFF00FF);
  EXPECT_EQ(Letters(s, kNames),
            "######\n"
            "#a#a##\n"
            "#a#a##\n");
  // The nine-piece rendering drawn transparently: each 2-pixel frame is
  // "a, magenta", stretched to 6.
  s.Fill(RGB(0x12, 0x34, 0x56));
  DrawElement(s.dc, RECT{0, 0, 6, 2}, b.get(), false, false, true, 2, 2,
              RECT{});
  EXPECT_EQ(Letters(s, kNames), "aaa###\naaa###\n######\n");
}

TEST_F(SkinDrawTest, ThreePiecesAcross) {
  // A 5 x 1 frame: a | b b b | c with margins 1 and 1.
  auto b = Load(PaintedBmp(5, 1, [](int x, int) {
    return x == 0 ? 0xA00000u : x == 4 ? 0xC00000u : 0xB00000u;
  }));
  Canvas s(9, 2);
  StretchThreePart(s.dc, RECT{0, 0, 9, 2}, b.get(), false, 1, 1,
                   RECT{1, 0, 1, 0});
  EXPECT_EQ(Letters(s, kNames), "abbbbbbbc\nabbbbbbbc\n");
  // Narrower than the frame: the frame is stretched whole.
  Canvas n(3, 1);
  StretchThreePart(n.dc, RECT{0, 0, 3, 1}, b.get(), false, 1, 1,
                   RECT{1, 0, 1, 0});
  EXPECT_EQ(Px(n, 0, 0), 0xA00000u);
  // The tiled middle repeats the frame's middle at its own width.
  auto m = Load(PaintedBmp(4, 1, [](int x, int) {
    return x == 0   ? 0xA00000u
           : x == 1 ? 0xB00000u
           : x == 2 ? 0xE00000u
                    : 0xC00000u;
  }));
  TCanvas canvas;
  canvas.SetHandle(s.dc);
  s.Fill(RGB(255, 255, 255));
  DrawElementTiled(&canvas, RECT{0, 0, 9, 2}, m.get(), false, false, 1, 1,
                   RECT{1, 0, 1, 0});
  canvas.SetHandle(nullptr);
  EXPECT_EQ(Letters(s, kNames), "abebebebc\nabebebebc\n");
}

TEST_F(SkinDrawTest, CentredFramesMayHangOver) {
  auto b = NineStrip();
  Canvas s(3, 3);
  // A 3 x 3 frame centred in a 1 x 1 rectangle at (1, 1): offset -1.
  DrawFrameCentred(s.dc, RECT{1, 1, 2, 2}, b.get(), false, 2, 2);
  EXPECT_EQ(Letters(s, kNames), "abc\ndef\nghi\n");
}

TEST_F(SkinDrawTest, RegionsFromBitmaps) {
  Gdi* gdi = Gdi::Current();
  auto magenta = Load(PaintedBmp(5, 4, [](int, int) { return 0xFF00FFu; }));
  auto solid = Load(PaintedBmp(5, 4, [](int, int) { return 0x123456u; }));
  // A checkerboard of 100 x 100 makes 5,000 one-pixel rectangles, more
  // than two blocks of 2,000.
  auto checker = Load(PaintedBmp(100, 100, [](int x, int y) {
    return (x + y) % 2 ? 0xFF00FFu : 0x000000u;
  }));
  auto near = Load(
      PaintedBmp(2, 1, [](int x, int) { return x ? 0xFE00FEu : 0xFF00FFu; }));
  size_t before = gdi->LiveObjects();
  RECT box;
  HRGN r = RegionFromBitmap(magenta.get(), 3, 4, 1, 1, 1, 0xFF00FF);
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
  r = RegionFromBitmap(solid.get(), 3, 4, 1, 1, 1, 0xFF00FF);
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 4);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 8);
  DeleteObject(r);
  r = RegionFromBitmap(checker.get(), 0, 0, 1, 1, 1, 0xFF00FF);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 1, 0));
  EXPECT_TRUE(PtInRegion(r, 99, 99));
  EXPECT_FALSE(PtInRegion(r, 98, 99));
  EXPECT_EQ(GetRegionData(r, 0, nullptr),
            sizeof(RGNDATAHEADER) + 5000 * sizeof(RECT));
  // Only the result is left: every temporary region is gone.
  EXPECT_EQ(gdi->LiveObjects(), before + 1);
  DeleteObject(r);
  // The tolerance widens the key upwards only.
  r = RegionFromBitmap(near.get(), 0, 0, 1, 1, 1, 0xFE00FE);
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
  r = RegionFromBitmap(near.get(), 0, 0, 1, 1, 1, 0xFF00FF);
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 2);
  DeleteObject(r);
  EXPECT_EQ(gdi->LiveObjects(), before);
}

TEST_F(SkinDrawTest, RotationsTurnAThreeByTwo) {
  // a b c
  // d e f
  auto make = [] {
    return Load(
        PaintedBmp(3, 2, [](int x, int y) { return kNine[y * 3 + x]; }));
  };
  auto read = [](TBitmap* b) {
    Canvas s(b->Width(), b->Height());
    BitBlt(s.dc, 0, 0, b->Width(), b->Height(), b->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    return Letters(s, kNames);
  };
  auto left = make();
  RotateLeft(left.get());
  EXPECT_EQ(read(left.get()), "cf\nbe\nad\n");
  auto right = make();
  RotateRight(right.get());
  EXPECT_EQ(read(right.get()), "da\neb\nfc\n");
}

}  // namespace
}  // namespace qs
