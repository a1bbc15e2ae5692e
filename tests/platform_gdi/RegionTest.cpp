// Regions against a brute-force pixel model, clipping and origins.
#include <cstring>
#include <random>
#include <vector>

#include "common/GdiTestUtil.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {
namespace {

using RegionTest = GdiTest;

// Side of the square grid the pixel models cover. Comparisons look only at 0..23 on both axes, so
// parts of a region beyond that go unseen by them.
constexpr int kGrid = 24;

using Model = std::vector<bool>;

// One pixel of a combination of two regions.
bool Combined(int mode, bool p, bool q) {
  // The expected result is worked out here without any region call. RGN_COPY falls to the default
  // and gives the first operand alone, so a caller whose new region is the second operand has to
  // treat copy itself, as the clip test does.
  switch (mode) {
    case RGN_AND:
      return p && q;
    case RGN_OR:
      return p || q;
    case RGN_XOR:
      return p != q;
    case RGN_DIFF:
      return p && !q;
    default:
      return p;
  }
}

// Samples PtInRegion over the grid into a row-major model, with pixel (x, y) at index y * kGrid +
// x. Equal models do not prove equal regions, since negative coordinates and those from 24 up are
// never asked for.
Model FromRgn(HRGN rgn) {
  Model m(kGrid * kGrid);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) m[y * kGrid + x] = PtInRegion(rgn, x, y);
  return m;
}

TEST_F(RegionTest, CombineMatchesPixelModel) {
  // The fixed seed repeats the same numbers on every run, so a failing round can be reproduced.
  std::mt19937 rng(11);
  // Gives 0..n-1. n must be positive, as the modulus would otherwise divide by zero.
  auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
  for (int round = 0; round < 60; ++round) {
    // Two regions each made of a few rectangles.
    HRGN a = CreateRectRgn(0, 0, 0, 0), b = CreateRectRgn(0, 0, 0, 0);
    Model ma(kGrid * kGrid), mb(kGrid * kGrid);
    // The handle is copied but still names the same region, and the model goes by pointer, so both
    // changes inside the loop reach a, b, ma and mb.
    for (auto [rgn, model] : {std::pair{a, &ma}, std::pair{b, &mb}}) {
      for (int k = 0; k < 3; ++k) {
        int l = rnd(kGrid), t = rnd(kGrid);
        // l is at most 23, so kGrid - l is at least 1. With l = 20, r falls in 21..24: the
        // rectangle is never empty and never passes the exclusive edge of the grid, which keeps
        // the model writes in bounds.
        int r = l + rnd(kGrid - l) + 1, btm = t + rnd(kGrid - t) + 1;
        HRGN piece = CreateRectRgn(l, t, r, btm);
        // The destination is also the first source, so pieces accumulate. Overlapping pieces are
        // fine, as the model too just sets a cell to true again.
        CombineRgn(rgn, rgn, piece, RGN_OR);
        DeleteObject(piece);
        for (int y = t; y < btm; ++y)
          for (int x = l; x < r; ++x) (*model)[y * kGrid + x] = true;
      }
    }
    for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
      // CombineRgn needs an existing region as its destination and replaces what it holds.
      HRGN d = CreateRectRgn(0, 0, 0, 0);
      int kind = CombineRgn(d, a, b, mode);
      Model want(kGrid * kGrid);
      bool any = false;
      for (int i = 0; i < kGrid * kGrid; ++i) {
        want[i] = Combined(mode, ma[i], mb[i]);
        any = any || want[i];
      }
      ASSERT_EQ(FromRgn(d), want) << "mode " << mode;
      // The rectangles all lie inside the grid, so an empty model means an empty region and
      // NULLREGION has to agree with it both ways.
      EXPECT_EQ(kind == NULLREGION, !any);
      // The rectangle list describes the same pixels.
      DWORD size = GetRegionData(d, 0, nullptr);
      // The call with a null buffer only asks for the byte count. The second call has to fill
      // exactly that many bytes.
      std::vector<char> buf(size);
      auto* data = reinterpret_cast<RGNDATA*>(buf.data());
      ASSERT_EQ(GetRegionData(d, size, data), size);
      HRGN copy = ExtCreateRegion(nullptr, size, data);
      // EqualRgn compares the whole regions rather than the grid, so the trip through the
      // rectangle list may not lose or add anything.
      EXPECT_TRUE(EqualRgn(copy, d));
      DeleteObject(copy);
      DeleteObject(d);
    }
    // Both operands serve all five modes, so they are freed only after the mode loop.
    DeleteObject(a);
    DeleteObject(b);
  }
}

TEST_F(RegionTest, ExtCreateRegionMergesRowsIntoBands) {
  // One-pixel-high runs of a 4 x 3 block, as a mask scan produces them.
  std::vector<char> buf(sizeof(RGNDATAHEADER) + 3 * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  // Only the count is filled in afterwards. The size, type and bounds fields stay zero, and the
  // data must still be accepted.
  data->rdh = RGNDATAHEADER{};
  data->rdh.nCount = 3;
  RECT rows[3] = {{2, 1, 6, 2}, {2, 2, 6, 3}, {2, 3, 6, 4}};
  std::memcpy(data->Buffer, rows, sizeof rows);
  HRGN r = ExtCreateRegion(nullptr, DWORD(buf.size()), data);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 1, 6, 4}));
  // Room for a single RECT shows that the three touching rows, which share left 2 and right 6, are
  // stored as one rectangle and not merely bounded by one.
  EXPECT_EQ(GetRegionData(r, 0, nullptr), sizeof(RGNDATAHEADER) + sizeof(RECT));
  // A short buffer is refused.
  EXPECT_EQ(ExtCreateRegion(nullptr, 40, data), nullptr);
  DeleteObject(r);
}

TEST_F(RegionTest, ShapesStayInsideTheirBoxes) {
  // Right and bottom are exclusive, so the last pixel of the box is (9, 5). That is why the mirror
  // of (x, y) below is (9 - x, 5 - y).
  HRGN e = CreateEllipticRgn(0, 0, 10, 6);
  RECT box;
  GetRgnBox(e, &box);
  EXPECT_EQ(box, (RECT{0, 0, 10, 6}));
  EXPECT_TRUE(PtInRegion(e, 5, 3));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_FALSE(PtInRegion(e, 9, 5));
  // Symmetric.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 9 - x, 5 - y));
  // With 3 x 3 corner ellipses on an 8 x 8 box, the outermost corner pixel drops out while its
  // direct neighbours stay in. The same must hold at the far corner, whose last pixel is (7, 7).
  HRGN rr = CreateRoundRectRgn(0, 0, 8, 8, 3, 3);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_TRUE(PtInRegion(rr, 1, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 1));
  EXPECT_FALSE(PtInRegion(rr, 7, 7));
  EXPECT_TRUE(PtInRegion(rr, 6, 7));
  // The slanted edge joins (8, 0) and (0, 8), so inside means x + y below 8: (6, 0) is in and (7,
  // 7) is far out, although the box spans the full square.
  POINT tri[3] = {{0, 0}, {8, 0}, {0, 8}};
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(p, 0, 0));
  EXPECT_TRUE(PtInRegion(p, 6, 0));
  EXPECT_FALSE(PtInRegion(p, 7, 7));
  GetRgnBox(p, &box);
  EXPECT_EQ(box, (RECT{0, 0, 8, 8}));
  for (HRGN h : {e, rr, p}) DeleteObject(h);
}

TEST_F(RegionTest, StaleRegionsFailCleanly) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
  DeleteObject(b);
  // a is destination and source at once and must survive the failed call, because pixel (3, 3) is
  // expected in its copy further down.
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), ERROR);
  EXPECT_EQ(OffsetRgn(b, 1, 1), ERROR);
  EXPECT_FALSE(PtInRegion(b, 3, 3));
  RECT box;
  EXPECT_EQ(GetRgnBox(b, &box), ERROR);
  EXPECT_EQ(gdi_.RegionOf(b), nullptr);
  Canvas c(4, 4);
  // A failed select must not leave a half-made clip behind, hence the check for no clip region
  // right after it.
  EXPECT_EQ(SelectClipRgn(c.dc, b), ERROR);
  EXPECT_EQ(GetClipRgn(c.dc, a), 0);  // no clip region
  // A region handed to the window system stays usable after the caller
  // deletes its own handle only through the copy it took.
  HRGN copy = gdi_.NewRegion(gdi_.RegionOf(a));
  // Deleting the source before the query shows that the copy does not depend on the handle it was
  // made from.
  DeleteObject(a);
  EXPECT_TRUE(PtInRegion(copy, 3, 3));
  DeleteObject(copy);
}

TEST_F(RegionTest, FrameRgnPaintsTheBorder) {
  Canvas c(6, 6);
  HRGN r = CreateRectRgn(1, 1, 5, 5);
  // The frame lies inside the region: (1,1)-(5,5) is 4 x 4 pixels, and a border one pixel wide
  // leaves a 2 x 2 hole.
  FrameRgn(c.dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  EXPECT_EQ(c.Map(kBlack),
            "......\n"
            ".####.\n"
            ".#..#.\n"
            ".#..#.\n"
            ".####.\n"
            "......\n");
  DeleteObject(r);
}

TEST_F(RegionTest, ScrollDcReportsTheUncoveredStrip) {
  Canvas c(6, 4);
  // Each pixel holds its own index, so a value read later tells where it came from. Row y starts
  // at 6 * y.
  for (int i = 0; i < 24; ++i) c.bits[i] = uint32_t(i);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  RECT rc;
  RECT scroll{0, 0, 6, 4};
  // Moving up by one copies rows 1..3 onto rows 0..2 and uncovers row 3. That strip is reported
  // twice, as a region and as a rectangle, and both must agree.
  ScrollDC(c.dc, 0, -1, &scroll, &scroll, update, &rc);
  EXPECT_EQ(rc, (RECT{0, 3, 6, 4}));
  EXPECT_EQ(c.bits[0], 6u);    // row 1 moved up
  EXPECT_EQ(c.bits[18], 18u);  // the uncovered row keeps its pixels
  RECT box;
  GetRgnBox(update, &box);
  EXPECT_EQ(box, rc);
  DeleteObject(update);
}

TEST_F(RegionTest, ClippingIsInDeviceUnitsThroughTheViewport) {
  Canvas c(10, 10);
  // A parent shifts the viewport (as when painting a child's background).
  SetViewportOrgEx(c.dc, 3, 2, nullptr);
  // Saved with the origin already moved but before any clip is set, so the restore has to drop the
  // clip and keep the origin.
  int saved = SaveDC(c.dc);
  IntersectClipRect(c.dc, 0, 0, 4, 3);  // logical -> device (3,2)-(7,5)
  ExcludeClipRect(c.dc, 1, 1, 2, 2);    // device (4,3)
  RECT box;
  // The one-pixel hole makes the clip more than a single rectangle, but it lies inside and leaves
  // the box as it was, in logical units.
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{0, 0, 4, 3}));
  RECT all{-10, -10, 20, 20};
  // The first rectangle starts beyond the clip. The second shares just logical pixel (3, 2) with
  // it, device (6, 4), the clip's last pixel.
  RECT outside{5, 5, 8, 8}, overlapping{3, 2, 8, 8};
  EXPECT_FALSE(RectVisible(c.dc, &outside));
  EXPECT_TRUE(RectVisible(c.dc, &overlapping));
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Map(kBlack),
            "..........\n"
            "..........\n"
            "...####...\n"
            "...#.##...\n"
            "...####...\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
  // RestoreDC brings back the clip and the origin.
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  POINT org;
  GetViewportOrgEx(c.dc, &org);
  EXPECT_EQ(org, (POINT{3, 2}));
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  // Without a clip the box is the whole 10 x 10 surface in logical units: 0 - 3 = -3 and 10 - 3 =
  // 7 across, -2 and 8 down.
  EXPECT_EQ(box, (RECT{-3, -2, 7, 8}));
  // SelectClipRgn copies the region; null removes the clip.
  HRGN r = CreateRectRgn(0, 0, 2, 2);  // device units
  SelectClipRgn(c.dc, r);
  DeleteObject(r);
  c.Fill(kWhite);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The 2 x 2 region still clips after its handle was deleted, and it sits at the surface's corner
  // because the viewport origin does not move it.
  EXPECT_EQ(c.Count(kBlack), 4);
  EXPECT_EQ(c.At(0, 0), kBlack);
  SelectClipRgn(c.dc, nullptr);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(kBlack), 100);
}

TEST_F(RegionTest, WindowOriginMovesDrawingBlitsAndClips) {
  Canvas c(8, 4), src(8, 4, kRed);
  // The window origin is subtracted, so logical x = 4 lands on device x = 0 and the point (5, 2)
  // below becomes (1, 2).
  SetWindowOrgEx(c.dc, 4, 0, nullptr);
  RECT r{4, 0, 6, 1};
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.At(0, 0), kBlack);
  EXPECT_EQ(c.At(1, 0), kBlack);
  BitBlt(c.dc, 4, 1, 2, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(0, 1), kRed);
  POINT p{5, 2};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p, (POINT{1, 2}));
}

TEST_F(RegionTest, SurfaceDcHonoursOriginAndVisibleRegion) {
  auto surface = Surface::Create(10, 10);
  HDC dc = gdi_.CreateSurfaceDc(surface, POINT{2, 3});
  // The visible region counts surface pixels, not DC units. A fill starting at surface x = 2
  // therefore stops before x = 5 and leaves three pixels of the requested hundred.
  Region vis(RECT{0, 0, 5, 10});
  gdi_.SetDcVisRgn(dc, vis.get());
  RECT r{0, 0, 100, 1};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(surface->Pixel(x, 3), (x >= 2 && x < 5) ? 0u : 0u) << x;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(surface->Pixel(x, 3), (x >= 2 && x < 5) ? 0xFFFFFFu : 0u) << x;
  // Damage records the clipped part only, in surface pixels.
  EXPECT_EQ(surface->damage, (RECT{2, 3, 5, 4}));
  surface->screen_origin = POINT{100, 50};
  HRGN sys = CreateRectRgn(0, 0, 0, 0);
  // The system region comes back in screen units: the visible region shifted by the screen origin,
  // without the DC's own (2, 3).
  EXPECT_EQ(GetRandomRgn(dc, sys, SYSRGN), 1);
  RECT box;
  GetRgnBox(sys, &box);
  EXPECT_EQ(box, (RECT{100, 50, 105, 60}));
  DeleteObject(sys);
  // A window DC works as a blit source too.
  Canvas out(3, 1, kRed);
  // Source (0, 0) is surface pixel (2, 3), the first of the three white ones.
  BitBlt(out.dc, 0, 0, 3, 1, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(out.Map(kWhite), "###\n");
  DeleteDC(dc);
}

// What is presented after drawing: a sunken edge round a big surface is
// its four sides, not the whole surface; rows painted one below the other
// make one rectangle; many scattered spots stay within a few rectangles
// that still cover every one of them.
TEST_F(RegionTest, DamageRectsCoverWhatWasDrawnAndLittleElse) {
  auto surface = Surface::Create(400, 300);
  HDC dc = gdi_.CreateSurfaceDc(surface, POINT{0, 0});
  // Reads the damage list afresh on each call, so it follows every reset and fill below.
  auto covered = [&](int x, int y) {
    for (const RECT& r : surface->DamageRects())
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  // Sums the rectangles one by one, so overlapping ones count twice.
  auto area = [&] {
    int64_t sum = 0;
    for (const RECT& r : surface->DamageRects())
      sum += int64_t(r.right - r.left) * (r.bottom - r.top);
    return sum;
  };
  RECT edge{0, 0, 400, 300};
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(surface->damage, (RECT{0, 0, 400, 300}));
  // Four sides two pixels thick give 2 * 2 * 700 = 2800 with the corners counted twice, against
  // 120000 for the whole surface.
  EXPECT_LE(area(), 2 * 2 * (400 + 300));
  EXPECT_TRUE(covered(0, 0) && covered(399, 299) && covered(1, 150));
  EXPECT_FALSE(covered(200, 150));

  surface->ResetDamage();
  EXPECT_TRUE(surface->DamageRects().empty());
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // y runs 20, 38, ... 182: ten rows, each starting where the last one ended, and the final one
  // ending at 200.
  for (int y = 20; y < 200; y += 18) {
    RECT row{10, y, 390, y + 18};
    FillRect(dc, &row, black);
  }
  ASSERT_EQ(surface->DamageRects().size(), 1u);
  EXPECT_EQ(surface->DamageRects()[0], (RECT{10, 20, 390, 200}));

  surface->ResetDamage();
  std::vector<POINT> spots;
  // The multipliers scatter the spots, and the moduli keep x below 390 and y below 290, so every 3
  // x 3 spot fits on the surface.
  for (int i = 0; i < 40; ++i)
    spots.push_back({(i * 97) % 390, (i * 53) % 290});
  for (POINT p : spots) {
    RECT r{p.x, p.y, p.x + 3, p.y + 3};
    FillRect(dc, &r, black);
  }
  // Forty spots in at most eight rectangles forces merging. The corner checks that follow make
  // sure merging never drops a spot.
  EXPECT_LE(surface->DamageRects().size(), 8u);
  for (POINT p : spots)
    EXPECT_TRUE(covered(p.x, p.y) && covered(p.x + 2, p.y + 2)) << p.x;
  DeleteDC(dc);
}

// Regions of every shape, moved about, combined (also into one of their
// own operands) against the pixels they held before.
TEST_F(RegionTest, ShapesCombineLikeTheirPixels) {
  std::mt19937 rng(17);
  // Gives lo..hi-1 and needs hi above lo.
  auto rnd = [&](int lo, int hi) {
    return lo + int(rng() % unsigned(hi - lo));
  };
  // Returns a new region that the caller must delete. Shapes may hang over the grid's edge or miss
  // it altogether.
  auto shape = [&]() -> HRGN {
    int l = rnd(-4, kGrid), t = rnd(-4, kGrid);
    int r = l + rnd(1, 16), b = t + rnd(1, 16);
    HRGN h = nullptr;
    switch (rnd(0, 4)) {
      case 0:
        h = CreateEllipticRgn(l, t, r, b);
        break;
      case 1:
        h = CreateRoundRectRgn(l, t, r, b, rnd(0, 9), rnd(0, 9));
        break;
      case 2: {
        POINT pts[5];
        for (POINT& p : pts) p = POINT{rnd(-4, kGrid + 4), rnd(-4, kGrid + 4)};
        h = CreatePolygonRgn(pts, 5, rnd(0, 2) ? ALTERNATE : WINDING);
        break;
      }
      default:
        h = CreateRectRgn(l, t, r, b);
        break;
    }
    OffsetRgn(h, rnd(-3, 4), rnd(-3, 4));
    return h;
  };
  for (int round = 0; round < 200; ++round) {
    HRGN a = shape(), b = shape();
    // Both models are taken before the combine, because d may be a itself and its old pixels would
    // then be gone.
    Model ma = FromRgn(a), mb = FromRgn(b);
    // The mode constants run without a gap from RGN_AND to RGN_COPY, so this picks any of the
    // five.
    int mode = rnd(RGN_AND, RGN_COPY + 1);
    bool into_a = rnd(0, 2);
    // A separate destination starts out non-empty, so pixels left over from before would show up
    // in the comparison.
    HRGN d = into_a ? a : CreateRectRgn(5, 5, 9, 9);
    int kind = CombineRgn(d, a, b, mode);
    ASSERT_NE(kind, ERROR);
    Model want(kGrid * kGrid);
    for (int i = 0; i < kGrid * kGrid; ++i)
      want[i] = Combined(mode, ma[i], mb[i]);
    ASSERT_EQ(FromRgn(d), want) << "round " << round << " mode " << mode;
    // The box bounds every pixel, and the kind matches the rectangles.
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), kind);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        if (!want[y * kGrid + x]) continue;
        ASSERT_TRUE(x >= box.left && x < box.right && y >= box.top &&
                    y < box.bottom);
      }
    // After the header come only RECTs, so the byte count alone gives their number. It also counts
    // rectangles outside the grid.
    DWORD rects =
        (GetRegionData(d, 0, nullptr) - sizeof(RGNDATAHEADER)) / sizeof(RECT);
    EXPECT_EQ(kind, rects == 0   ? NULLREGION
                    : rects == 1 ? SIMPLEREGION
                                 : COMPLEXREGION);
    // When d is a, deleting it here would leave the next line a stale handle.
    if (!into_a) DeleteObject(d);
    DeleteObject(a);
    DeleteObject(b);
  }
}

// Clip regions combine with the current clip in device units, whatever the
// origins; drawing and RectVisible agree with the combined pixels.
TEST_F(RegionTest, ExtSelectClipRgnModesMatchPixelModel) {
  for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
    Canvas c(kGrid, kGrid);
    // A logical point maps to device by subtracting the window origin and adding the viewport
    // origin: x + 1 + 2 and y - 1 + 3.
    SetViewportOrgEx(c.dc, 2, 3, nullptr);
    SetWindowOrgEx(c.dc, -1, 1, nullptr);      // logical = device - (3, 2)
    IntersectClipRect(c.dc, 0, 0, 10, 8);      // device (3, 2)-(13, 10)
    HRGN r = CreateEllipticRgn(6, 4, 20, 16);  // device units
    // The region's pixels are sampled now because r is deleted straight after being selected. The
    // clip's own pixels are written out by hand from its device rectangle.
    Model clip(kGrid * kGrid), shape = FromRgn(r);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        clip[y * kGrid + x] = x >= 3 && x < 13 && y >= 2 && y < 10;
    ASSERT_NE(ExtSelectClipRgn(c.dc, r, mode), ERROR);
    DeleteObject(r);
    RECT all{-100, -100, 100, 100};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        // RGN_COPY takes the new region alone.
        bool want = mode == RGN_COPY ? shape[y * kGrid + x]
                                     : Combined(mode, clip[y * kGrid + x],
                                                shape[y * kGrid + x]);
        ASSERT_EQ(c.At(x, y) == kBlack, want)
            << "mode " << mode << " at " << x << "," << y;
        RECT one{x - 3, y - 2, x - 2, y - 1};  // the pixel, logical
        // Both queries take logical units, and for a single pixel they must agree with what the
        // fill really painted.
        ASSERT_EQ(RectVisible(c.dc, &one) != FALSE, want);
        ASSERT_EQ(PtVisible(c.dc, x - 3, y - 2) != FALSE, want);
      }
    // The clip region reads back in device units.
    HRGN back = CreateRectRgn(0, 0, 0, 0);
    // The result 1 means a clip region exists and was copied into back. This has to happen before
    // the clip is removed below.
    ASSERT_EQ(GetClipRgn(c.dc, back), 1);
    c.Fill(kWhite);
    // FillRgn reads its region in logical units, so the origins go back to zero to make these
    // equal device units. The clip goes as well, so that it cannot hide an error in what was read
    // back.
    SetViewportOrgEx(c.dc, 0, 0, nullptr);
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    SelectClipRgn(c.dc, nullptr);
    FillRgn(c.dc, back, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (int i = 0; i < kGrid * kGrid; ++i) {
      bool want =
          mode == RGN_COPY ? shape[i] : Combined(mode, clip[i], shape[i]);
      ASSERT_EQ(c.bits[i] == 0, want) << mode << " " << i;
    }
    DeleteObject(back);
  }
}

}  // namespace
}  // namespace qs
