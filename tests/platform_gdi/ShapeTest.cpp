// Primitives at their corners and edges.
#include "common/GdiTestUtil.h"

namespace qs {
namespace {

using ShapeTest = GdiTest;

// The box (1,1)-(5,5) covers pixels 1..4 on both axes. The black outline takes the outer ring and
// leaves 2 x 2 pixels to the red brush.
TEST_F(ShapeTest, RectangleExcludesRightAndBottom) {
  Canvas c(6, 5);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  Rectangle(c.dc, 1, 1, 5, 5);
  EXPECT_EQ(c.Map(kBlack),
            "......\n"
            ".####.\n"
            ".#..#.\n"
            ".#..#.\n"
            ".####.\n");
  EXPECT_EQ(c.Count(kRed), 4);
  // With the null pen the fill loses the right column and bottom row.
  c.Fill(kWhite);
  // No outline is drawn now, so only the fill shows: 3 x 3 pixels from (1, 1) to (3, 3).
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 1, 1, 5, 5);
  EXPECT_EQ(c.Map(kRed),
            "......\n"
            ".###..\n"
            ".###..\n"
            ".###..\n"
            "......\n");
  // A drawing object must not be deleted while it is selected into a DC, so a stock brush takes
  // its place first.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(ShapeTest, LineToExcludesTheEndPoint) {
  Canvas c(6, 6);
  // Each line leaves out its last pixel, but the next one starts there, so the closed path has no
  // gaps. The final omitted pixel, (0, 0), was already painted by the first line.
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 5, 0);
  LineTo(c.dc, 5, 5);
  LineTo(c.dc, 0, 0);
  EXPECT_EQ(c.Map(kBlack),
            "######\n"
            ".#...#\n"
            "..#..#\n"
            "...#.#\n"
            "....##\n"
            ".....#\n");
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  // The current position moves to the given end point even though that pixel is not painted.
  // Chained LineTo calls rely on this.
  EXPECT_EQ(p, (POINT{0, 0}));
}

TEST_F(ShapeTest, XorPenTwiceRestores) {
  Canvas c(8, 8);
  // Index 9 is pixel (1, 1), just inside the outline. With the null brush it must keep its odd
  // value through both passes.
  c.bits[9] = 0x00ABCDEF;
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  SelectObject(c.dc, dot);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  // XOR with the same value twice cancels out. This works only if the second pass puts its dots on
  // the same pixels, so the pattern must start at the same place each time.
  SetROP2(c.dc, R2_XORPEN);
  std::vector<uint32_t> before(c.bits, c.bits + 64);
  Rectangle(c.dc, 0, 0, 8, 8);
  // Guards against a pen that draws nothing, which would make the comparison after the second pass
  // succeed trivially.
  EXPECT_NE(std::vector<uint32_t>(c.bits, c.bits + 64), before);
  Rectangle(c.dc, 0, 0, 8, 8);
  EXPECT_EQ(std::vector<uint32_t>(c.bits, c.bits + 64), before);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
}

TEST_F(ShapeTest, EllipseAndRoundRectCorners) {
  Canvas c(10, 8);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(c.dc, 0, 0, 10, 8);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(9, 7), kWhite);
  // The ellipse must touch all four sides of its box. Right and bottom are exclusive, so the far
  // sides are column 9 and row 7.
  EXPECT_EQ(c.At(5, 0), kBlack);
  EXPECT_EQ(c.At(0, 4), kBlack);
  EXPECT_EQ(c.At(9, 4), kBlack);
  EXPECT_EQ(c.At(5, 7), kBlack);
  // RoundRect with a 0 radius is a rectangle.
  c.Fill(kWhite);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  RoundRect(c.dc, 0, 0, 10, 8, 0, 0);
  // Top and bottom rows have 10 pixels each. The two side columns add 8 - 2 = 6 each, because
  // their corners are already counted.
  EXPECT_EQ(c.Count(kBlack), 2 * 10 + 2 * 6);
  c.Fill(kWhite);
  RoundRect(c.dc, 0, 0, 10, 8, 5, 5);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(5, 0), kBlack);
  EXPECT_EQ(c.At(5, 7), kBlack);
  // The null brush leaves the inside alone, so only the outline may be black.
  EXPECT_EQ(c.At(5, 4), kWhite);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(ShapeTest, PolygonFillsWithBrushAndOutlinesWithPen) {
  Canvas c(9, 6);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  // Without a pen the map shows the fill alone, with no outline hiding its exact edges.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // A down arrow triangle, vertex by vertex.
  POINT tri[3] = {{0, 0}, {8, 0}, {4, 4}};
  Polygon(c.dc, tri, 3);
  // Row y covers x from y up to but not including 8 - y: eight pixels in row 0, pixels 3 and 4 in
  // row 3, and none at the tip in row 4.
  EXPECT_EQ(c.Map(kRed),
            "########.\n"
            ".######..\n"
            "..####...\n"
            "...##....\n"
            ".........\n"
            ".........\n");
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(ShapeTest, PolygonFillModes) {
  // A five-pointed star drawn in one stroke: its centre is inside twice.
  POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  Canvas a(21, 20), w(21, 20);
  for (Canvas* c : {&a, &w}) {
    SelectObject(c->dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c->dc, GetStockObject(NULL_PEN));
  }
  // Only w is switched. The other canvas keeps the default mode, ALTERNATE, so the same five
  // points are filled under both rules.
  SetPolyFillMode(w.dc, WINDING);
  Polygon(a.dc, star, 5);
  Polygon(w.dc, star, 5);
  EXPECT_EQ(a.At(10, 10), kWhite);  // ALTERNATE leaves the centre out
  EXPECT_EQ(w.At(10, 10), kBlack);
  EXPECT_EQ(a.At(10, 3), kBlack);  // the points are filled in both
  EXPECT_EQ(w.At(10, 3), kBlack);
  // Counting proves the difference is extra area, not just a different pixel at the centre.
  EXPECT_GT(w.Count(kBlack), a.Count(kBlack));
}

TEST_F(ShapeTest, WidePensCoverTheirWidthAlongTheLine) {
  Canvas c(16, 16);
  // A pen three pixels wide is centred on the line: drawn along y = 4 it covers rows 3 to 5, and
  // along x = 4 columns 3 to 5.
  HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, 3, 4, nullptr);
  LineTo(c.dc, 12, 4);
  MoveToEx(c.dc, 4, 8, nullptr);
  LineTo(c.dc, 4, 14);
  // Only columns between the two end points are checked, so the shape of the pen's ends is left
  // open. Rows 2 and 6 confirm that the line is no wider than three.
  for (int x = 3; x < 12; ++x)
    for (int y = 2; y < 7; ++y)
      EXPECT_EQ(c.At(x, y) == kBlack, y >= 3 && y <= 5) << x << "," << y;
  for (int y = 8; y < 14; ++y)
    for (int x = 1; x < 8; ++x)
      EXPECT_EQ(c.At(x, y) == kBlack, x >= 3 && x <= 5) << x << "," << y;
  LOGPEN lp;
  GetObjectW(wide, sizeof lp, &lp);
  // A LOGPEN keeps the pen width in the x member of a POINT.
  EXPECT_EQ(lp.lopnWidth.x, 3);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

TEST_F(ShapeTest, DashedPenRuns) {
  Canvas c(40, 3);
  HPEN dash = CreatePen(PS_DASH, 1, kBlack);
  SelectObject(c.dc, dash);
  // In transparent mode the gaps leave the white surface showing.
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 40, 1);
  // 18 on, 6 off, then on again.
  std::string row = c.Map(kBlack).substr(41, 40);
  // One dash and one gap take 24 pixels. The remaining 16 fall inside the second dash, which is
  // cut short by the end of the line.
  EXPECT_EQ(row,
            std::string(18, '#') + std::string(6, '.') + std::string(16, '#'));
  // An opaque background fills the gaps with the background colour.
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kRed);
  // The new line starts the pattern over with a full dash, so its gap is again at pixels 18 to 23.
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 40, 2);
  EXPECT_EQ(c.Map(kRed).substr(82, 40),
            std::string(18, '.') + std::string(6, '#') + std::string(16, '.'));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dash);
}

TEST_F(ShapeTest, FrameRectAndInvertRect) {
  Canvas c(5, 4);
  RECT r{0, 0, 5, 4};
  HBRUSH red = CreateSolidBrush(kRed);
  // The frame is one pixel wide, lies inside the rectangle and is painted with the brush, whatever
  // pen is selected.
  FrameRect(c.dc, &r, red);
  EXPECT_EQ(c.Map(kRed), "#####\n#...#\n#...#\n#####\n");
  InvertRect(c.dc, &r);
  // Inverting turns the 3 x 2 white inside black, while the red frame becomes a colour that is not
  // black.
  EXPECT_EQ(c.Map(kBlack), ".....\n.###.\n.###.\n.....\n");
  DeleteObject(red);
}

TEST_F(ShapeTest, DrawEdgeColoursAndAdjust) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
  // The edge is two pixels thick, and BF_ADJUST moves all four sides in by that much: 6 - 2 = 4 at
  // the right and bottom.
  EXPECT_EQ(r, (RECT{2, 2, 4, 4}));
  EXPECT_EQ(c.At(0, 0), ClassicSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(5, 5), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  // The top and right sides meet at this corner, and the right side's colour wins.
  EXPECT_EQ(c.At(5, 0), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  // The second ring, one pixel further in, has its own pair of colours. Pixel (2, 2) beyond it
  // belongs to the middle fill.
  EXPECT_EQ(c.At(1, 1), ClassicSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(4, 4), ClassicSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(2, 2), ClassicSysColor(COLOR_BTNFACE));
  // Chosen sides only.
  c.Fill(kWhite);
  RECT top{0, 0, 6, 6};
  DrawEdge(c.dc, &top, EDGE_ETCHED, BF_TOP);
  EXPECT_EQ(c.At(3, 0), ClassicSysColor(COLOR_BTNSHADOW));
  // An etched side is two lines, shadow outside and highlight just inside.
  EXPECT_EQ(c.At(3, 1), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(0, 3), kWhite);
}

TEST_F(ShapeTest, FocusRectTwiceRestores) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  SetTextColor(c.dc, kWhite);
  SetBkColor(c.dc, kBlack);
  DrawFocusRect(c.dc, &r);
  // Along the one-pixel border the pixels with x + y even turn black and the others stay white.
  // The inside is not touched.
  EXPECT_EQ(c.Map(kBlack),
            "#.#.#.\n"
            ".....#\n"
            "#.....\n"
            ".....#\n"
            "#.....\n"
            ".#.#.#\n");
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(c.Count(kWhite), 36);
  // Other colours still restore on the second pass.
  SetTextColor(c.dc, kRed);
  SetBkColor(c.dc, kBlue);
  DrawFocusRect(c.dc, &r);
  // Checks that the first pass changed something, since otherwise the restored count of 36 below
  // would prove nothing.
  EXPECT_LT(c.Count(kWhite), 36);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(c.Count(kWhite), 36);
}

TEST_F(ShapeTest, FrameControlsDrawTheirStates) {
  Canvas c(13, 13);
  RECT r{0, 0, 13, 13};
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK);
  EXPECT_EQ(c.At(6, 6), ClassicSysColor(COLOR_WINDOW));
  // Kept from the unchecked box, to show afterwards that the check mark replaces some of the
  // window-coloured pixels.
  int white = c.Count(ClassicSysColor(COLOR_WINDOW));
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_EQ(c.Count(kBlack), 21);  // the check mark's pixels
  EXPECT_LT(c.Count(ClassicSysColor(COLOR_WINDOW)), white);
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_INACTIVE);
  // An inactive box has the face colour inside instead of the window colour.
  EXPECT_EQ(c.At(6, 6), ClassicSysColor(COLOR_BTNFACE));
  c.Fill(kRed);
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  EXPECT_EQ(c.At(0, 0), kRed);  // round: corners untouched
  EXPECT_EQ(c.At(6, 6), kBlack);
  c.Fill(kRed);
  DrawFrameControl(c.dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN);
  // Unlike the round button, a scroll button covers its whole rectangle, so no red is left.
  EXPECT_EQ(c.Count(kRed), 0);
  EXPECT_GT(c.Count(kBlack), 3);
}

// Coordinates far outside the surface cost what the visible part costs and
// never overflow.
TEST_F(ShapeTest, HugeCoordinatesAreClippedCheaply) {
  Canvas c(8, 8);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The tiny surface lies deep inside an ellipse with a radius of a billion centred on its corner,
  // so all 64 pixels are filled.
  Ellipse(c.dc, -1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_EQ(c.Count(kBlack), 64);
  c.Fill(kWhite);
  // The width of this rectangle is 4294967295, more than a signed 32-bit integer can hold.
  RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(kBlack), 64);
  c.Fill(kWhite);
  MoveToEx(c.dc, -2000000000, 3, nullptr);
  LineTo(c.dc, 2000000000, 3);
  // A row of the map takes nine characters, so row 3 starts at 27. The total of 8 shows that no
  // other row was touched.
  EXPECT_EQ(c.Map(kBlack).substr(27, 9), "########\n");
  EXPECT_EQ(c.Count(kBlack), 8);
  // From this origin any positive logical coordinate passes the 32-bit limit once the origin is
  // added, and the calls must still report success.
  SetViewportOrgEx(c.dc, INT32_MAX, INT32_MAX, nullptr);
  EXPECT_TRUE(Rectangle(c.dc, 0, 0, INT32_MAX, INT32_MAX));
  EXPECT_TRUE(PatBlt(c.dc, INT32_MAX, 0, INT32_MAX, 5, BLACKNESS));
  HRGN r = CreateEllipticRgn(-1000000000, 0, 1000000000, 1000000000);
  EXPECT_NE(r, nullptr);
  DeleteObject(r);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  // Extreme arguments everywhere else: no overflow, no runaway work.
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  // Left and right, and top and bottom, are swapped as well as extreme, so a plain right - left is
  // negative and out of range.
  RECT inverted{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  EXPECT_TRUE(DrawFrameControl(c.dc, &inverted, DFC_BUTTON, DFCS_BUTTONRADIO));
  RECT edge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  DrawEdge(c.dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
  // The adjustment moves the sides inwards from both limits, which stays within range.
  EXPECT_EQ(edge.left, INT32_MIN + 2);
  EXPECT_EQ(edge.right, INT32_MAX - 2);
  Canvas src(4, 4);
  // INT32_MIN has no positive counterpart in 32 bits, so turning a negative extent round by plain
  // negation would overflow. Like several calls here, this one has no result check and only needs
  // to return.
  BitBlt(c.dc, 0, 0, INT32_MIN, INT32_MIN, src.dc, 0, 0, SRCCOPY);
  RECT text{INT32_MAX - 5, 0, INT32_MAX, INT32_MAX};
  DrawTextW(c.dc, u"abc", -1, &text, DT_WORDBREAK);
  TextOutW(c.dc, INT32_MAX, INT32_MAX, u"abc", 3);
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  MaskBlt(c.dc, INT32_MAX, 0, 4, 4, src.dc, 0, 0, mask, INT32_MIN, 0,
          0xCCAA0029);
  DeleteObject(mask);
  ScrollDC(c.dc, INT32_MIN, INT32_MAX, nullptr, nullptr, nullptr, nullptr);
  // Most of the triangle lies far off the surface, and the differences between its corners reach
  // two billion. Colours here have 16 bits per channel.
  TRIVERTEX v[3] = {{-1000000000, -1000000000, 0, 0, 0, 0},
                    {1000000000, 0, 0xFF00, 0, 0, 0},
                    {0, 1000000000, 0, 0xFF00, 0, 0}};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  EXPECT_TRUE(GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
}

TEST_F(ShapeTest, GradientFillRows) {
  Canvas c(4, 2);
  // Vertex colours have 16 bits per channel, so 0xFF00 corresponds to 255 in a pixel.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT g{0, 1};
  GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  // Red rises along x as 255 * x / 4, rounded down: 127 at x = 2 and 191 at x = 3. The full 255
  // would fall on x = 4, which is excluded.
  EXPECT_EQ(c.At(2, 1), RGB(127, 0, 0));
  EXPECT_EQ(c.At(3, 0), RGB(191, 0, 0));
}

// Shapes drawn with the null pen fill the pixels whose top-left corners lie
// inside them, right and bottom edges excluded: neighbours that share an
// edge tile their union without gaps or overlaps.
TEST_F(ShapeTest, NullPenShapesTileWithoutGapsOrOverlaps) {
  constexpr int kW = 23, kH = 17;
  std::vector<int> cover(kW * kH, 0);
  // Paints one shape on a fresh canvas and adds its pixels to the count. A shared canvas would
  // hide overlaps. This way a gap leaves 0 and an overlap gives 2.
  auto add = [&](auto draw) {
    Canvas c(kW, kH);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    draw(c.dc);
    // The top byte is not part of the colour and is masked off. The comparison adds 1 for a black
    // pixel and 0 for any other.
    for (int i = 0; i < kW * kH; ++i) cover[i] += (c.bits[i] & 0xFFFFFF) == 0;
  };
  // A fan of triangles around an inner point, and bands of rectangles.
  POINT ring[] = {{0, 0},   {9, 0},   {kW, 0}, {kW, 7},
                  {kW, kH}, {12, kH}, {0, kH}, {0, 5}};
  POINT centre{10, 6};
  for (size_t i = 0; i < std::size(ring); ++i) {
    // The modulus joins the last ring point back to the first. Neighbouring triangles share the
    // edge from the centre, the place where gaps or double pixels would show.
    POINT tri[3] = {centre, ring[i], ring[(i + 1) % std::size(ring)]};
    add([&](HDC dc) { Polygon(dc, tri, 3); });
  }
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(cover[i], 1) << i;
  std::fill(cover.begin(), cover.end(), 0);
  // Rectangles with the null pen lose their last column and row, so bands
  // one pixel wider than their step abut exactly.
  for (int x = 0; x < kW; x += 5)
    add([&](HDC dc) { Rectangle(dc, x, 0, std::min(x + 5, kW) + 1, kH + 1); });
  // Bands start at 0, 5, ... 20. The first is drawn to 6, loses column 5 and covers 0..4. The last
  // is drawn to 24 and covers 20..22, the end of the canvas.
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(cover[i], 1) << i;
  // Ellipses with the null pen lose them too.
  Canvas e(12, 12);
  SelectObject(e.dc, GetStockObject(NULL_PEN));
  SelectObject(e.dc, GetStockObject(BLACK_BRUSH));
  // A box of 11 covers pixels 0..10, and losing the last column and row leaves 0..9. So 10 must be
  // white throughout while (9, 5) is still black.
  Ellipse(e.dc, 0, 0, 11, 11);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(e.At(10, i), kWhite);
    EXPECT_EQ(e.At(i, 10), kWhite);
  }
  EXPECT_EQ(e.At(5, 0), kBlack);
  EXPECT_EQ(e.At(0, 5), kBlack);
  EXPECT_EQ(e.At(9, 5), kBlack);
}

// Each side of an edge runs its whole length; a side that is not drawn
// leaves its neighbours' ends to them.
TEST_F(ShapeTest, EdgeSidesAndFlags) {
  auto sys = [](int i) { return ClassicSysColor(i); };
  Canvas c(8, 6, kRed);
  RECT top{0, 0, 8, 6};
  DrawEdge(c.dc, &top, EDGE_ETCHED, BF_TOP);
  // Rows of this map take nine characters, so offset 0 is the first row and offset 9 the second.
  // Both lines reach the full width because no left or right side is drawn.
  EXPECT_EQ(c.Map(sys(COLOR_BTNSHADOW)).substr(0, 9), "########\n");
  EXPECT_EQ(c.Map(sys(COLOR_BTNHIGHLIGHT)).substr(9, 9), "########\n");
  EXPECT_EQ(c.Count(kRed), 8 * 4);
  // The header's 0x380B: raised, soft, middle, adjusted, no right side.
  c.Fill(kRed);
  RECT h{0, 0, 8, 6};
  DrawEdge(c.dc, &h, EDGE_RAISED, 0x380B);
  // Only the sides that are drawn move in. The right side is absent, so right stays at 8 while the
  // others shift by two.
  EXPECT_EQ(h, (RECT{2, 2, 8, 4}));
  EXPECT_EQ(c.At(0, 0), sys(COLOR_BTNHIGHLIGHT));  // soft: white outside
  EXPECT_EQ(c.At(7, 0), sys(COLOR_BTNHIGHLIGHT));  // the top runs to the end
  EXPECT_EQ(c.At(1, 1), sys(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(0, 5), sys(COLOR_3DDKSHADOW));  // bottom over the left
  EXPECT_EQ(c.At(7, 5), sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(1, 4), sys(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(7, 3), sys(COLOR_BTNFACE));  // the middle reaches the right
  EXPECT_EQ(c.Count(kRed), 0);
  // Without BF_SOFT the outer light colour is the 3-D light.
  c.Fill(kRed);
  RECT raised{0, 0, 8, 6};
  DrawEdge(c.dc, &raised, EDGE_RAISED, BF_RECT);
  EXPECT_EQ(c.At(0, 0), sys(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(1, 1), sys(COLOR_BTNHIGHLIGHT));
  // The top-right corner goes to the right side, whose outer colour is the dark shadow.
  EXPECT_EQ(c.At(7, 0), sys(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(6, 4), sys(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(3, 3), kRed);  // no middle
  // Flat and mono edges.
  RECT flat{0, 0, 8, 6};
  DrawEdge(c.dc, &flat, EDGE_RAISED, BF_RECT | BF_FLAT | BF_MIDDLE);
  // A flat edge is one pixel thick: two rows of 8 and two columns of 6 - 2 = 4, which leaves 6 x 4
  // pixels for the middle.
  EXPECT_EQ(c.Count(sys(COLOR_BTNSHADOW)), 2 * 8 + 2 * 4);
  EXPECT_EQ(c.Count(sys(COLOR_BTNFACE)), 6 * 4);
  RECT mono{0, 0, 8, 6};
  // The canvas need not be cleared first, because edge and middle together repaint all 48 pixels.
  DrawEdge(c.dc, &mono, EDGE_SUNKEN, BF_RECT | BF_MONO | BF_MIDDLE);
  EXPECT_EQ(c.Count(sys(COLOR_WINDOWFRAME)), 2 * 8 + 2 * 4);
  EXPECT_EQ(c.Count(sys(COLOR_WINDOW)), 6 * 4);
}

// Frame controls of every kind the higher layers draw: within their
// rectangles, each state distinct, arrows and glyphs where they belong.
TEST_F(ShapeTest, FrameControlKinds) {
  struct Kind {
    UINT type, state;
  };
  const Kind kinds[] = {
      {DFC_BUTTON, DFCS_BUTTONPUSH},
      {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED},
      {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_FLAT},
      {DFC_BUTTON, DFCS_BUTTONCHECK},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_PUSHED},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT},
      {DFC_BUTTON, DFCS_BUTTON3STATE | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONRADIO},
      {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED | DFCS_INACTIVE},
      {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_FLAT},
      {DFC_SCROLL, DFCS_SCROLLUP},
      {DFC_SCROLL, DFCS_SCROLLDOWN},
      {DFC_SCROLL, DFCS_SCROLLLEFT},
      {DFC_SCROLL, DFCS_SCROLLRIGHT},
      {DFC_SCROLL, DFCS_SCROLLUP | DFCS_PUSHED},
      {DFC_SCROLL, DFCS_SCROLLUP | DFCS_INACTIVE},
      {DFC_SCROLL, DFCS_SCROLLSIZEGRIP},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE},
      {DFC_CAPTION, DFCS_CAPTIONMIN},
      {DFC_CAPTION, DFCS_CAPTIONMAX},
      {DFC_CAPTION, DFCS_CAPTIONRESTORE},
      {DFC_CAPTION, DFCS_CAPTIONHELP},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_PUSHED},
      {DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_INACTIVE},
      {DFC_MENU, DFCS_MENUARROW},
      {DFC_MENU, DFCS_MENUCHECK},
      {DFC_MENU, DFCS_MENUBULLET},
  };
  // A fill colour that stands apart from the drawing, so any pixel changed outside the control's
  // rectangle is noticed.
  const COLORREF kSentinel = RGB(1, 2, 3);
  std::vector<std::string> looks;
  for (const Kind& k : kinds) {
    // A 16 x 16 control at (2, 3) of a DC whose viewport a parent shifted.
    Canvas c(22, 22, kSentinel);
    SetViewportOrgEx(c.dc, 1, 1, nullptr);
    RECT r{1, 2, 17, 18};
    ASSERT_TRUE(DrawFrameControl(c.dc, &r, k.type, k.state));
    // Collects the colours of the 16 x 16 inside pixels as text, separated by commas so that
    // different colour sequences cannot run together into the same string.
    std::string look;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x) {
        bool inside = x >= 2 && x < 18 && y >= 3 && y < 19;
        if (inside)
          look += std::to_string(c.At(x, y)) + ",";
        else
          ASSERT_EQ(c.At(x, y), kSentinel) << k.type << " " << k.state;
      }
    // Comparing each look with all earlier ones covers every pair of kinds once. A new entry in
    // the table must therefore differ visibly from the rest.
    for (const std::string& other : looks)
      EXPECT_NE(look, other) << "type " << k.type << " state " << k.state;
    looks.push_back(look);
  }
  auto sys = [](int i) { return ClassicSysColor(i); };
  // The combo box button is the down arrow.
  Canvas down(16, 16), combo(16, 16);
  RECT dr{0, 0, 16, 16};
  DrawFrameControl(down.dc, &dr, DFC_SCROLL, DFCS_SCROLLDOWN);
  DrawFrameControl(combo.dc, &dr, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  // Only the black pixels are compared, which is where the arrow is.
  EXPECT_EQ(down.Map(kBlack), combo.Map(kBlack));
  // Arrows point their way: the ink narrows towards the tip.
  for (UINT dir :
       {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT}) {
    Canvas c(16, 16);
    RECT r{0, 0, 16, 16};
    DrawFrameControl(c.dc, &r, DFC_SCROLL, dir);
    bool vertical = dir == DFCS_SCROLLUP || dir == DFCS_SCROLLDOWN;
    std::vector<int> widths;  // ink per row (vertical) or column
    for (int i = 0; i < 16; ++i) {
      int n = 0;
      for (int j = 0; j < 16; ++j)
        n += (vertical ? c.At(j, i) : c.At(i, j)) == sys(COLOR_BTNTEXT);
      // Empty rows or columns are skipped, so the first and last entries are the two ends of the
      // arrow itself.
      if (n) widths.push_back(n);
    }
    ASSERT_GE(widths.size(), 3u) << dir;
    // Scanning goes from top to bottom or from left to right, so arrows pointing up or left show
    // their tip first. The tip is one pixel wide and the base more than three.
    bool tip_first = dir == DFCS_SCROLLUP || dir == DFCS_SCROLLLEFT;
    EXPECT_EQ(tip_first ? widths.front() : widths.back(), 1) << dir;
    EXPECT_GT(tip_first ? widths.back() : widths.front(), 3) << dir;
  }
  // Pressed: caption and push buttons are sunken, scroll arrows flat.
  for (UINT type : {UINT(DFC_CAPTION), UINT(DFC_BUTTON), UINT(DFC_SCROLL)}) {
    Canvas c(16, 16);
    RECT r{0, 0, 16, 16};
    // State 0 already means the close button for captions and the up arrow for scroll controls.
    // For DFC_BUTTON it would be a check box, so the push button has to be asked for.
    UINT kind = type == DFC_BUTTON ? DFCS_BUTTONPUSH : 0;
    DrawFrameControl(c.dc, &r, type, kind | DFCS_PUSHED);
    if (type == DFC_SCROLL) {
      EXPECT_EQ(c.At(0, 0), sys(COLOR_BTNSHADOW));
      EXPECT_EQ(c.At(15, 15), sys(COLOR_BTNSHADOW));
    } else {
      EXPECT_EQ(c.At(0, 0), sys(COLOR_3DDKSHADOW)) << type;
      EXPECT_EQ(c.At(15, 15), sys(COLOR_BTNHIGHLIGHT)) << type;
    }
    c.Fill(kWhite);
    DrawFrameControl(c.dc, &r, type, kind);
    EXPECT_EQ(c.At(15, 15), sys(COLOR_3DDKSHADOW)) << type;  // raised
  }
  // Inactive glyphs are embossed: shadow and highlight, no text colour.
  Canvas in(16, 14);
  RECT ir{0, 0, 16, 14};
  DrawFrameControl(in.dc, &ir, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_INACTIVE);
  EXPECT_EQ(in.Count(sys(COLOR_BTNTEXT)), 0);
  // The active glyph is drawn over the inactive one, and now the text colour must appear, which
  // shows that the count of zero came from the state.
  DrawFrameControl(in.dc, &ir, DFC_CAPTION, DFCS_CAPTIONCLOSE);
  EXPECT_GT(in.Count(sys(COLOR_BTNTEXT)), 10);
}

TEST_F(ShapeTest, GradientFillVerticalAndTriangles) {
  Canvas c(3, 4);
  // Only blue differs, and it runs over the height of 4: 255 * 2 / 4 gives 127 in row 2 and 191 in
  // row 3, the same across all columns.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT g{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(c.At(x, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(x, 2), RGB(0, 0, 127));
    EXPECT_EQ(c.At(x, 3), RGB(0, 0, 191));
  }
  // Vertices given right to left still fill the rectangle.
  c.Fill(kWhite);
  TRIVERTEX rev[2] = {{3, 4, 0xFF00, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  ASSERT_TRUE(GradientFill(c.dc, rev, 2, &g, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(c.Count(kWhite), 0);
  // The colour stays with its vertex when the order is reversed: black belongs to the vertex at x
  // = 0, so the left column is black.
  EXPECT_EQ(c.At(0, 3), RGB(0, 0, 0));
  // A triangle takes each vertex's colour near that vertex and nothing
  // outside it; an index past the vertices fails.
  Canvas t(20, 20);
  TRIVERTEX tv[3] = {{0, 0, 0xFF00, 0, 0, 0},
                     {20, 0, 0, 0xFF00, 0, 0},
                     {0, 20, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  ASSERT_TRUE(GradientFill(t.dc, tv, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_GT(GetRValue(t.At(0, 0)), 230);
  // Pixel (18, 0) is nine tenths of the way to the green vertex, about 229 of 255. The limits
  // leave some room for how the blend is sampled.
  EXPECT_GT(GetGValue(t.At(18, 0)), 200);
  EXPECT_GT(GetBValue(t.At(0, 18)), 200);
  // The slanted edge joins (20, 0) and (0, 20). Here x + y is 30, well outside it.
  EXPECT_EQ(t.At(15, 15), kWhite);
  // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
  GRADIENT_TRIANGLE bad{0, 1, 3};
  EXPECT_FALSE(GradientFill(t.dc, tv, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
}

}  // namespace
}  // namespace qs
