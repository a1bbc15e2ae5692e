// Primitives at their corners and edges.
#include "GdiTestUtil.h"

namespace qs {
namespace {

using ShapeTest = GdiTest;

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
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 1, 1, 5, 5);
  EXPECT_EQ(c.Map(kRed),
            "......\n"
            ".###..\n"
            ".###..\n"
            ".###..\n"
            "......\n");
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(ShapeTest, LineToExcludesTheEndPoint) {
  Canvas c(6, 6);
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
  EXPECT_EQ(p, (POINT{0, 0}));
}

TEST_F(ShapeTest, XorPenTwiceRestores) {
  Canvas c(8, 8);
  c.bits[9] = 0x00ABCDEF;
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  SelectObject(c.dc, dot);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  SetROP2(c.dc, R2_XORPEN);
  std::vector<uint32_t> before(c.bits, c.bits + 64);
  Rectangle(c.dc, 0, 0, 8, 8);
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
  EXPECT_EQ(c.At(5, 0), kBlack);
  EXPECT_EQ(c.At(0, 4), kBlack);
  EXPECT_EQ(c.At(9, 4), kBlack);
  EXPECT_EQ(c.At(5, 7), kBlack);
  // RoundRect with a 0 radius is a rectangle.
  c.Fill(kWhite);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  RoundRect(c.dc, 0, 0, 10, 8, 0, 0);
  EXPECT_EQ(c.Count(kBlack), 2 * 10 + 2 * 6);
  c.Fill(kWhite);
  RoundRect(c.dc, 0, 0, 10, 8, 5, 5);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(5, 0), kBlack);
  EXPECT_EQ(c.At(5, 7), kBlack);
  EXPECT_EQ(c.At(5, 4), kWhite);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(ShapeTest, PolygonFillsWithBrushAndOutlinesWithPen) {
  Canvas c(9, 6);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // A down arrow triangle, vertex by vertex.
  POINT tri[3] = {{0, 0}, {8, 0}, {4, 4}};
  Polygon(c.dc, tri, 3);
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
  SetPolyFillMode(w.dc, WINDING);
  Polygon(a.dc, star, 5);
  Polygon(w.dc, star, 5);
  EXPECT_EQ(a.At(10, 10), kWhite);  // ALTERNATE leaves the centre out
  EXPECT_EQ(w.At(10, 10), kBlack);
  EXPECT_EQ(a.At(10, 3), kBlack);  // the points are filled in both
  EXPECT_EQ(w.At(10, 3), kBlack);
  EXPECT_GT(w.Count(kBlack), a.Count(kBlack));
}

TEST_F(ShapeTest, DashedPenRuns) {
  Canvas c(40, 3);
  HPEN dash = CreatePen(PS_DASH, 1, kBlack);
  SelectObject(c.dc, dash);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 40, 1);
  // 18 on, 6 off, then on again.
  std::string row = c.Map(kBlack).substr(41, 40);
  EXPECT_EQ(row,
            std::string(18, '#') + std::string(6, '.') + std::string(16, '#'));
  // An opaque background fills the gaps with the background colour.
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kRed);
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
  FrameRect(c.dc, &r, red);
  EXPECT_EQ(c.Map(kRed), "#####\n#...#\n#...#\n#####\n");
  InvertRect(c.dc, &r);
  EXPECT_EQ(c.Map(kBlack), ".....\n.###.\n.###.\n.....\n");
  DeleteObject(red);
}

TEST_F(ShapeTest, DrawEdgeColoursAndAdjust) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE);
  EXPECT_EQ(r, (RECT{2, 2, 4, 4}));
  EXPECT_EQ(c.At(0, 0), ClassicSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(5, 5), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(5, 0), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(1, 1), ClassicSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(4, 4), ClassicSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.At(2, 2), ClassicSysColor(COLOR_BTNFACE));
  // Chosen sides only.
  c.Fill(kWhite);
  RECT top{0, 0, 6, 6};
  DrawEdge(c.dc, &top, EDGE_ETCHED, BF_TOP);
  EXPECT_EQ(c.At(3, 0), ClassicSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(3, 1), ClassicSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(0, 3), kWhite);
}

TEST_F(ShapeTest, FocusRectTwiceRestores) {
  Canvas c(6, 6);
  RECT r{0, 0, 6, 6};
  SetTextColor(c.dc, kWhite);
  SetBkColor(c.dc, kBlack);
  DrawFocusRect(c.dc, &r);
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
  EXPECT_LT(c.Count(kWhite), 36);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(c.Count(kWhite), 36);
}

TEST_F(ShapeTest, FrameControlsDrawTheirStates) {
  Canvas c(13, 13);
  RECT r{0, 0, 13, 13};
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK);
  EXPECT_EQ(c.At(6, 6), ClassicSysColor(COLOR_WINDOW));
  int white = c.Count(ClassicSysColor(COLOR_WINDOW));
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_EQ(c.Count(kBlack), 21);  // the check mark's pixels
  EXPECT_LT(c.Count(ClassicSysColor(COLOR_WINDOW)), white);
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_INACTIVE);
  EXPECT_EQ(c.At(6, 6), ClassicSysColor(COLOR_BTNFACE));
  c.Fill(kRed);
  DrawFrameControl(c.dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  EXPECT_EQ(c.At(0, 0), kRed);  // round: corners untouched
  EXPECT_EQ(c.At(6, 6), kBlack);
  c.Fill(kRed);
  DrawFrameControl(c.dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN);
  EXPECT_EQ(c.Count(kRed), 0);
  EXPECT_GT(c.Count(kBlack), 3);
}

// Coordinates far outside the surface cost what the visible part costs and
// never overflow.
TEST_F(ShapeTest, HugeCoordinatesAreClippedCheaply) {
  Canvas c(8, 8);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(c.dc, -1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_EQ(c.Count(kBlack), 64);
  c.Fill(kWhite);
  RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(kBlack), 64);
  c.Fill(kWhite);
  MoveToEx(c.dc, -2000000000, 3, nullptr);
  LineTo(c.dc, 2000000000, 3);
  EXPECT_EQ(c.Map(kBlack).substr(27, 9), "########\n");
  EXPECT_EQ(c.Count(kBlack), 8);
  SetViewportOrgEx(c.dc, INT32_MAX, INT32_MAX, nullptr);
  EXPECT_TRUE(Rectangle(c.dc, 0, 0, INT32_MAX, INT32_MAX));
  EXPECT_TRUE(PatBlt(c.dc, INT32_MAX, 0, INT32_MAX, 5, BLACKNESS));
  HRGN r = CreateEllipticRgn(-1000000000, 0, 1000000000, 1000000000);
  EXPECT_NE(r, nullptr);
  DeleteObject(r);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  // Extreme arguments everywhere else: no overflow, no runaway work.
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  RECT inverted{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  EXPECT_TRUE(DrawFrameControl(c.dc, &inverted, DFC_BUTTON, DFCS_BUTTONRADIO));
  RECT edge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  DrawEdge(c.dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
  EXPECT_EQ(edge.left, INT32_MIN + 2);
  EXPECT_EQ(edge.right, INT32_MAX - 2);
  Canvas src(4, 4);
  BitBlt(c.dc, 0, 0, INT32_MIN, INT32_MIN, src.dc, 0, 0, SRCCOPY);
  RECT text{INT32_MAX - 5, 0, INT32_MAX, INT32_MAX};
  DrawTextW(c.dc, u"abc", -1, &text, DT_WORDBREAK);
  TextOutW(c.dc, INT32_MAX, INT32_MAX, u"abc", 3);
  HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
  MaskBlt(c.dc, INT32_MAX, 0, 4, 4, src.dc, 0, 0, mask, INT32_MIN, 0,
          0xCCAA0029);
  DeleteObject(mask);
  ScrollDC(c.dc, INT32_MIN, INT32_MAX, nullptr, nullptr, nullptr, nullptr);
  TRIVERTEX v[3] = {{-1000000000, -1000000000, 0, 0, 0, 0},
                    {1000000000, 0, 0xFF00, 0, 0, 0},
                    {0, 1000000000, 0, 0xFF00, 0, 0}};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  EXPECT_TRUE(GradientFill(c.dc, v, 3, &tri, 1, GRADIENT_FILL_TRIANGLE));
}

TEST_F(ShapeTest, GradientFillRows) {
  Canvas c(4, 2);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT g{0, 1};
  GradientFill(c.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(2, 1), RGB(127, 0, 0));
  EXPECT_EQ(c.At(3, 0), RGB(191, 0, 0));
}

}  // namespace
}  // namespace qs
