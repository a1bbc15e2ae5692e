// Lines and shapes with the exact pixels of the platform's rules (end points
// and right/bottom edges excluded), edges, frame controls, focus rectangles
// and gradients.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

// On/off run lengths of the cosmetic pen styles.
const std::vector<int>& StyleRuns(int style) {
  // Each list starts with an on run and alternates, so an even position is ink and an odd one a
  // gap. The lists have an even length, which lets the pattern wrap from a gap back to ink. An
  // empty list stands for an unbroken line. They are static because the function returns
  // references to them.
  static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
      kDashDotDot{9, 3, 3, 3, 3, 3}, kAlternate{1, 1}, kNone{};
  switch (style) {
    case PS_DASH:
      return kDash;
    case PS_DOT:
      return kDot;
    case PS_DASHDOT:
      return kDashDot;
    case PS_DASHDOTDOT:
      return kDashDotDot;
    case PS_ALTERNATE:
      return kAlternate;
    default:
      return kNone;
  }
}

// One pixel handed to PlotPen, in surface coordinates. Gaps are kept as entries because an opaque
// background mode paints them too.
struct PenPixel {
  int x, y;
  bool on;  // false: a gap of a styled pen
};

// One pixel from LinePixels. The index is 64-bit because a single segment can be longer than an
// int holds, and the lengths of a polyline's segments are added up.
struct LinePx {
  int x, y;
  int64_t index;  // pixels from the start of the polyline (style phase)
};

// Pixels of the line from (x0, y0) towards (x1, y1), the end point excluded;
// only those inside `box` are produced, so a line far larger than the
// surface costs what its visible part costs. `base` is the index of the
// line's first pixel.
void LinePixels(int x0, int y0, int x1, int y1, const RECT& box, int64_t base,
                std::vector<LinePx>& out) {
  // The subtraction is done in 64 bits, since two int coordinates can lie further apart than an
  // int can express.
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  bool x_major = adx >= ady;
  // When both points coincide, major is 0. That forces i1 to 0 below, so the loop does not run and
  // the division by 2 * major is not reached.
  int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
  // The major-axis steps whose coordinate lies in the box.
  int64_t start = x_major ? x0 : y0;
  int64_t lo_c = x_major ? box.left : box.top;
  int64_t hi_c = x_major ? box.right : box.bottom;
  int step = x_major ? sx : sy;
  // Solves "start + step * i lies in [lo_c, hi_c)" for i. Going down from 10 with a box of 4 to 8,
  // i0 is 10 - 8 + 1 = 3 and i1 is 10 - 4 + 1 = 7, which gives the coordinates 7, 6, 5 and 4.
  int64_t i0 = step > 0 ? lo_c - start : start - hi_c + 1;
  int64_t i1 = step > 0 ? hi_c - start : start - lo_c + 1;
  i0 = std::max<int64_t>(i0, 0);
  i1 = std::min<int64_t>(i1, major);
  // Each step is worked out from i alone, without a running error term, so the loop can begin at
  // i0 and still hit the same pixels as an unclipped line. For dx 4 and dy 2 the minor offsets for
  // i = 0 to 3 are 0, 0, 1, 1.
  for (int64_t i = i0; i < i1; ++i) {
    // The minor coordinate rounded to the nearest pixel; ties round
    // towards the start.
    int64_t off = (2 * i * minor + major - 1) / (2 * major);
    int64_t x = x_major ? x0 + sx * i : x0 + sx * off;
    int64_t y = x_major ? y0 + sy * off : y0 + sy * i;
    // The loop range has bounded just the major axis; a sloped line can still leave the box on the
    // minor one.
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
      continue;
    // The index counts from the true start of the segment, including steps skipped by clipping, so
    // dashes do not shift when the clip changes.
    out.push_back(LinePx{int(x), int(y), base + i});
  }
}

// A pen marked dc_pen has no colour of its own here: it takes the DC's pen colour at the moment of
// drawing.
COLORREF PenColor(const DcObj& dc, const PenObj& pen) {
  return pen.dc_pen ? dc.st.dc_pen_color : pen.color;
}

// Draws pen pixels (surface coordinates) through the DC's mix mode.
void PlotPen(DcObj& dc, const std::vector<PenPixel>& px, int width) {
  // Two routes follow: a wide pen is painted as a region of squares, a thin one pixel by pixel
  // straight into the surface.
  PenObj* pen = dc.st.pen.obj.get();
  if (px.empty() || !pen || pen->Style() == PS_NULL) return;
  uint8_t rop = Rop2ToRop3(dc.st.rop2);
  uint32_t on = RealizeColor(dc, PenColor(dc, *pen)).pixel;
  uint32_t off = RealizeColor(dc, dc.st.bk_color).pixel;
  // In OPAQUE mode the gaps of a styled thin pen get the background colour; otherwise they leave
  // the surface as it was.
  bool gaps = dc.st.bk_mode == OPAQUE;
  // A wide pen stamps a width x width square on each ink pixel and leaves gaps unpainted in either
  // background mode. Width 3 covers x - 1 to x + 1, width 2 covers x - 1 and x. Joining the
  // squares into one region means overlapping stamps are mixed once, which matters for modes that
  // depend on the destination.
  if (width > 1) {
    std::vector<pixman_box32_t> boxes;
    for (const PenPixel& p : px) {
      if (!p.on) continue;
      int h = width / 2;
      boxes.push_back({p.x - h, p.y - h, p.x - h + width, p.y - h + width});
    }
    Paint paint;
    paint.pixel = on;
    PaintRegion(dc, RegionFromRects(boxes), paint, rop);
    return;
  }
  // The bounds are half-open, hence the + 1 on the right and bottom. They start from the first
  // pixel, which exists because an empty list has already returned.
  RECT bounds{px[0].x, px[0].y, px[0].x + 1, px[0].y + 1};
  for (const PenPixel& p : px) {
    bounds.left = std::min(bounds.left, LONG(p.x));
    bounds.top = std::min(bounds.top, LONG(p.y));
    bounds.right = std::max(bounds.right, LONG(p.x + 1));
    bounds.bottom = std::max(bounds.bottom, LONG(p.y + 1));
  }
  const Region& clip = dc.Clip();
  // Cutting the bounds to the clip box keeps the draw scope small and skips it altogether when no
  // pixel can show.
  bounds = IntersectRc(bounds, clip.Box());
  if (EmptyRc(bounds)) return;
  DrawScope scope(dc, bounds);
  if (!scope.ok()) return;
  auto [cb, cn] = clip.Boxes();
  // Entries are mixed one by one, so a pixel listed twice, as where a polyline crosses itself, is
  // combined with the destination twice. With an XOR mode it returns to its old value.
  for (const PenPixel& p : px) {
    if (!p.on && !gaps) continue;
    // A clip of one rectangle is tested inline to spare a region lookup per pixel. The bounds
    // alone do not suffice for a clip of several boxes.
    bool inside = cn == 1 ? (p.x >= cb[0].x1 && p.x < cb[0].x2 &&
                             p.y >= cb[0].y1 && p.y < cb[0].y2)
                          : clip.Contains(p.x, p.y);
    if (!inside) continue;
    uint32_t* d = scope.surface().Row(p.y) + p.x;
    *d = Rop3Pixel(rop, p.on ? on : off, 0, *d);
  }
}

// Turns line pixels into ink and gaps from their index. It adds an entry for each input pixel, in
// the same order.
void StyledPixels(const PenObj& pen, const std::vector<LinePx>& pts,
                  std::vector<PenPixel>& out) {
  const std::vector<int>& runs = StyleRuns(pen.Style());
  int period = 0;
  for (int r : runs) period += r;
  for (const LinePx& p : pts) {
    bool on = true;
    if (period > 0) {
      // Walks the runs until the phase falls inside one. For PS_DASH the period is 24: index 20
      // passes the 18 ink pixels, leaves 2 and lands in run 1, a gap. The phase is below the
      // period, so the walk ends before the list does.
      int phase = int(p.index % period);
      size_t run = 0;
      while (phase >= runs[run]) phase -= runs[run++];
      on = run % 2 == 0;
    }
    out.push_back(PenPixel{p.x, p.y, on});
  }
}

}  // namespace

// Takes surface coordinates; callers convert first. The end point of each segment is left out and
// drawn as the start of the next, so a joint is not mixed twice and the last point of the whole
// polyline stays undrawn.
void PenPolyline(DcObj& dc, const POINT* pts, int count) {
  PenObj* pen = dc.st.pen.obj.get();
  if (!pen || pen->Style() == PS_NULL || count < 2) return;
  RECT box = dc.Clip().Box();
  // The box grows by the pen width because a wide pen's square can reach into the clip although
  // its centre lies outside.
  int grow = pen->width;
  box = RECT{box.left - grow, box.top - grow, box.right + grow,
             box.bottom + grow};
  std::vector<LinePx> line;
  int64_t base = 0;
  for (int i = 0; i + 1 < count; ++i) {
    LinePixels(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, box, base, line);
    // The longer axis distance is the segment's pixel count, whether or not any of it was visible.
    // Adding it carries the dash pattern on around the corner.
    base += std::max(std::abs(int64_t(pts[i + 1].x) - pts[i].x),
                     std::abs(int64_t(pts[i + 1].y) - pts[i].y));
  }
  std::vector<PenPixel> px;
  StyledPixels(*pen, line, px);
  PlotPen(dc, px, pen->width);
}

void PenLine(DcObj& dc, int x0, int y0, int x1, int y1) {
  POINT pts[2] = {{x0, y0}, {x1, y1}};
  PenPolyline(dc, pts, 2);
}

// ---------------------------------------------------------------- lines

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur_pos;
  // The current position is kept in the caller's coordinates and converted when a line is drawn.
  dc->st.cur_pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  PenLine(*dc, dc->Sx(dc->st.cur_pos.x), dc->Sy(dc->st.cur_pos.y), dc->Sx(x),
          dc->Sy(y));
  // The position moves even if the pen is null and nothing was drawn.
  dc->st.cur_pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  DcObj* dc = GetDc(hdc);
  // Unlike PolylineTo, this neither starts from the current position nor moves it, so a single
  // point is refused.
  if (!dc || !pts || count < 2) return FALSE;
  std::vector<POINT> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    s[i] = POINT{dc->Sx(pts[i].x), dc->Sy(pts[i].y)};
  PenPolyline(*dc, s.data(), count);
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !pts) return FALSE;
  std::vector<POINT> s;
  // The current position becomes the first vertex. With a count of 0 it is the sole one,
  // PenPolyline then draws nothing, and the call still succeeds without moving the position.
  s.push_back(POINT{dc->Sx(dc->st.cur_pos.x), dc->Sy(dc->st.cur_pos.y)});
  for (DWORD i = 0; i < count; ++i)
    s.push_back(POINT{dc->Sx(pts[i].x), dc->Sy(pts[i].y)});
  PenPolyline(*dc, s.data(), int(s.size()));
  if (count) dc->st.cur_pos = pts[count - 1];
  return TRUE;
}

// ---------------------------------------------------------------- shapes

namespace {

// Spans of a shape whose pixels have all four neighbours inside it.
std::vector<Span> Erode(const std::vector<Span>& spans) {
  // Assumes one span per row (convex shapes).
  std::vector<Span> out;
  // One pass peels a one-pixel layer off the shape; DrawShape repeats it for wider pens. The spans
  // must be ordered by row, because the first and last are taken as the top and bottom.
  if (spans.empty()) return out;
  int top = spans.front().y;
  // The table gives direct access to the rows above and below. A row without a span stays null and
  // counts as outside the shape.
  std::vector<const Span*> by_row(size_t(spans.back().y - top + 1), nullptr);
  for (const Span& s : spans) by_row[size_t(s.y - top)] = &s;
  for (const Span& s : spans) {
    size_t r = size_t(s.y - top);
    const Span* up = r > 0 ? by_row[r - 1] : nullptr;
    const Span* down = r + 1 < by_row.size() ? by_row[r + 1] : nullptr;
    // With no row above or below, no pixel here has all four neighbours, so the top and bottom
    // rows drop out.
    if (!up || !down) continue;
    // The span's own ends move in by one for the left and right neighbours, and the rows above and
    // below cut it further. A span of 0 to 10 between rows of 2 to 8 becomes 2 to 8.
    int x0 = std::max({s.x0 + 1, up->x0, down->x0});
    int x1 = std::min({s.x1 - 1, up->x1, down->x1});
    if (x1 > x0) out.push_back({s.y, x0, x1});
  }
  return out;
}

// The rows a shape needs to produce: the clip box's, with room for the
// pen's erosion.
std::pair<int, int> Rows(DcObj& dc) {
  RECT box = dc.Clip().Box();
  PenObj* pen = dc.st.pen.obj.get();
  // Each erosion also removes a row at a cut made by the clip, which would then look like outline.
  // With a clip top of 100 and a width of 3, rows start at 96 and three erosions eat 96 to 98, all
  // outside the clip.
  int margin = (pen ? pen->width : 1) + 1;
  return {box.top - margin, box.bottom + margin};
}

// Fills a convex shape with the brush and outlines it with the pen.
void DrawShape(DcObj& dc, const std::vector<Span>& shape) {
  PenObj* pen = dc.st.pen.obj.get();
  bool has_pen = pen && pen->Style() != PS_NULL;
  uint8_t rop = Rop2ToRop3(dc.st.rop2);
  // The inside is the shape eroded once per pixel of pen width. A shape thinner than the pen on
  // both sides erodes to nothing and is then all outline.
  std::vector<Span> inner = shape;
  if (has_pen)
    for (int i = 0; i < pen->width && !inner.empty(); ++i) inner = Erode(inner);
  Paint brush = RealizeBrush(dc, dc.st.brush.obj.get());
  // The brush gets the inside and the pen the remaining ring. The two do not overlap, so a mix
  // mode that reads the destination is applied once per pixel.
  if (!brush.none) PaintRegion(dc, RegionFromSpans(inner), brush, rop);
  if (has_pen) {
    Region ring = RegionFromSpans(shape);
    ring.Subtract(RegionFromSpans(inner));
    PaintRegion(dc, ring, RealizeColor(dc, PenColor(dc, *pen)), rop);
  }
}

RECT SurfaceBox(DcObj& dc, int l, int t, int r, int b) {
  // The corners are ordered after conversion, so the caller may give them in any order.
  RECT rc{dc.Sx(l), dc.Sy(t), dc.Sx(r), dc.Sy(b)};
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  // Without a pen the shape loses its right column and bottom row.
  PenObj* pen = dc.st.pen.obj.get();
  if (!pen || pen->Style() == PS_NULL) {
    // A box one pixel wide or high becomes empty here, so callers must cope with an empty result.
    rc.right -= 1;
    rc.bottom -= 1;
  }
  return rc;
}

}  // namespace

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  RECT rc = SurfaceBox(*dc, l, t, r, b);
  if (EmptyRc(rc)) return TRUE;
  PenObj* pen = dc->st.pen.obj.get();
  uint8_t rop = Rop2ToRop3(dc->st.rop2);
  // DrawShape's outline is a solid ring and cannot show dashes, so thin styled pens take the
  // polyline route.
  if (pen && pen->Style() != PS_NULL && pen->Style() != PS_SOLID &&
      pen->Style() != PS_INSIDEFRAME && pen->width <= 1) {
    // Styled outline: the fill inside, the pen along the edges.
    Paint brush = RealizeBrush(*dc, dc->st.brush.obj.get());
    // The fill stays one pixel inside on each side, so gaps left unpainted by the pen show the old
    // surface and not the brush.
    PaintRect(*dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1},
              brush, rop);
    // The right and bottom edges are exclusive, so the pen runs along right - 1 and bottom - 1.
    // Repeating the first corner closes the frame, and one polyline keeps the dash phase running
    // through all four corners.
    POINT pts[5] = {{rc.left, rc.top},
                    {rc.right - 1, rc.top},
                    {rc.right - 1, rc.bottom - 1},
                    {rc.left, rc.bottom - 1},
                    {rc.left, rc.top}};
    PenPolyline(*dc, pts, 5);
    return TRUE;
  }
  std::vector<Span> spans;
  auto [ylo, yhi] = Rows(*dc);
  // Rows outside the clip, apart from the erosion margin, are not generated, so a huge rectangle
  // costs no more than its visible height.
  for (int y = std::max(int(rc.top), ylo); y < std::min(int(rc.bottom), yhi);
       ++y)
    spans.push_back({y, rc.left, rc.right});
  DrawShape(*dc, spans);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  RECT rc = SurfaceBox(*dc, l, t, r, b);
  auto [ylo, yhi] = Rows(*dc);
  // The box has been converted to surface coordinates, but the corner sizes w and h are handed on
  // as given.
  DrawShape(*dc, RoundRectSpans(rc.left, rc.top, rc.right, rc.bottom, w, h, ylo,
                                yhi));
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  RECT rc = SurfaceBox(*dc, l, t, r, b);
  auto [ylo, yhi] = Rows(*dc);
  DrawShape(*dc, EllipseSpans(rc.left, rc.top, rc.right, rc.bottom, ylo, yhi));
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  int total = 0;
  for (int i = 0; i < polys; ++i) {
    // The counts are checked before any painting, so a bad one fails the call without leaving a
    // partial drawing.
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  std::vector<POINT> s(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i)
    s[i] = POINT{dc->Sx(pts[i].x), dc->Sy(pts[i].y)};
  uint8_t rop = Rop2ToRop3(dc->st.rop2);
  Paint brush = RealizeBrush(*dc, dc->st.brush.obj.get());
  // All polygons are filled in one go, so the DC's fill mode decides what happens where they
  // overlap, for instance whether an inner one makes a hole. The outlines come afterwards and lie
  // over the fill.
  if (!brush.none)
    PaintRegion(
        *dc,
        RegionFromSpans(PolygonSpans(s.data(), counts, polys, dc->st.poly_fill,
                                     Rows(*dc).first, Rows(*dc).second)),
        brush, rop);
  const POINT* p = s.data();
  for (int k = 0; k < polys; ++k) {
    // The first point is appended because PenPolyline does not close a path by itself. As each
    // polygon is a separate call, its dash pattern starts afresh.
    std::vector<POINT> closed(p, p + counts[k]);
    closed.push_back(p[0]);
    PenPolyline(*dc, closed.data(), int(closed.size()));
    p += counts[k];
  }
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  // The single count serves as an array of one, and the argument checks are those of PolyPolygon.
  return PolyPolygon(hdc, pts, &count, 1);
}

// ---------------------------------------------------------------- 3-D edges

namespace {

// Takes surface coordinates and passes a fixed raster operation, so the DC's mix mode has no
// influence on edges and faces.
void FillSurf(DcObj& dc, const RECT& surface_rc, COLORREF c) {
  PaintRect(dc, surface_rc, RealizeColor(dc, c), 0xF0);
}

COLORREF Sys(int i) { return ClassicSysColor(i); }

// One ring of an edge: top/left in `tl`, bottom/right in `br`. The top and
// left lines run the whole side and the bottom and right ones are drawn over
// them, so the corners top-right and bottom-left take the bottom/right
// colour where that side is drawn and the top/left colour where it is not.
void EdgeRing(DcObj& dc, const RECT& r, COLORREF tl, COLORREF br, UINT sides) {
  if (sides & BF_LEFT)
    FillSurf(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
  if (sides & BF_TOP) FillSurf(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
  if (sides & BF_RIGHT)
    FillSurf(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  if (sides & BF_BOTTOM)
    FillSurf(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
}

// Moves in just the sides that were drawn. On a side left out, the next ring and the middle fill
// reach the full edge of the rectangle.
void Shrink(RECT& r, UINT sides) {
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_RIGHT) --r.right;
  if (sides & BF_BOTTOM) --r.bottom;
}

}  // namespace

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  // Drawing uses this surface copy; the caller's rectangle stays in its own coordinates and
  // changes under BF_ADJUST alone.
  RECT r = dc->ToSurface(*rect);
  UINT sides = flags & BF_RECT;
  bool soft = flags & BF_SOFT;
  // The zeros are not used for drawing: a ring is drawn when one of its raised or sunken bits is
  // set, and each branch below then supplies its colours.
  COLORREF o_tl = 0, o_br = 0, i_tl = 0, i_br = 0;
  bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  // BF_MONO takes precedence over BF_FLAT, and both override the raised or sunken look and
  // BF_SOFT.
  if (flags & BF_MONO) {
    o_tl = o_br = Sys(COLOR_WINDOWFRAME);
    i_tl = i_br = Sys(COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    o_tl = o_br = Sys(COLOR_BTNSHADOW);
    i_tl = i_br = Sys(COLOR_BTNFACE);
  } else {
    // If both raised and sunken bits are set for a ring, raised wins. BF_SOFT exchanges the
    // top/left colours of the outer and inner rings and leaves bottom/right alone.
    if (edge & BDR_RAISEDOUTER) {
      o_tl = Sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
      o_br = Sys(COLOR_3DDKSHADOW);
    } else if (edge & BDR_SUNKENOUTER) {
      o_tl = Sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
      o_br = Sys(COLOR_BTNHIGHLIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
      i_tl = Sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
      i_br = Sys(COLOR_BTNSHADOW);
    } else if (edge & BDR_SUNKENINNER) {
      i_tl = Sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
      i_br = Sys(COLOR_3DLIGHT);
    }
  }
  if (outer) {
    // The outer ring must come first, since Shrink then moves r in for the inner ring and for the
    // middle.
    EdgeRing(*dc, r, o_tl, o_br, sides);
    Shrink(r, sides);
  }
  if (inner) {
    EdgeRing(*dc, r, i_tl, i_br, sides);
    Shrink(r, sides);
  }
  if (flags & BF_MIDDLE)
    FillSurf(*dc, r, Sys((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) {
    // The caller's rectangle shrinks by one for each ring, on the drawn sides. EDGE_RAISED with
    // BF_RECT has two rings and turns 0, 0, 20, 20 into 2, 2, 18, 18. The sums are made in 64 bits
    // before Sat brings them back into range.
    int n = (outer ? 1 : 0) + (inner ? 1 : 0);
    if (sides & BF_LEFT) rect->left = Sat(int64_t(rect->left) + n);
    if (sides & BF_TOP) rect->top = Sat(int64_t(rect->top) + n);
    if (sides & BF_RIGHT) rect->right = Sat(int64_t(rect->right) - n);
    if (sides & BF_BOTTOM) rect->bottom = Sat(int64_t(rect->bottom) - n);
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = dc->ToSurface(*rect);
  if (EmptyRc(r)) return TRUE;
  // The one-pixel frame XORed with a monochrome checker brush: 0 bits (the
  // pixels where x + y is even) take the text colour, 1 bits the background
  // colour. With white text on black, as callers set it, every other pixel
  // is inverted; drawing it twice restores the picture whatever the colours.
  Paint checker;
  checker.solid = false;
  checker.w = checker.h = 2;
  uint32_t fg = RealizeColor(*dc, dc->st.text_color).pixel;
  uint32_t bg = RealizeColor(*dc, dc->st.bk_color).pixel;
  checker.tile = {fg, bg, bg, fg};
  // The tile is anchored at the DC's origin and not at the rectangle, so a second call with the
  // same origin meets the same pixels with the same colours.
  checker.org_x = dc->origin.x;
  checker.org_y = dc->origin.y;
  Region ring(r);
  // The frame is a single region so that its corners are XORed once. Four separate lines would
  // touch the corners twice and cancel them out.
  ring.Subtract(Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}));
  PaintRegion(*dc, ring, checker, 0x5A);
  return TRUE;
}

// ---------------------------------------------------------------- frames

namespace {

// Glyph pixels given as strings ('#' = on), drawn centred in `r`.
void Glyph(DcObj& dc, const RECT& r, std::initializer_list<const char*> rows,
           COLORREF color, int dx = 0, int dy = 0) {
  // The width is that of the longest row; a shorter row just ends early. Pixels are not cut to r,
  // so a glyph larger than r reaches beyond it.
  int h = int(rows.size());
  int w = 0;
  for (const char* s : rows)
    w = std::max(w, int(std::char_traits<char>::length(s)));
  // Integer halving puts an odd spare pixel on the right or bottom. A 7-wide glyph in 14 pixels
  // has 3 free on the left and 4 on the right.
  int x0 = r.left + (r.right - r.left - w) / 2 + dx;
  int y0 = r.top + (r.bottom - r.top - h) / 2 + dy;
  std::vector<pixman_box32_t> boxes;
  int y = y0;
  for (const char* s : rows) {
    for (int x = 0; s[x]; ++x)
      if (s[x] == '#') boxes.push_back({x0 + x, y, x0 + x + 1, y + 1});
    ++y;
  }
  PaintRegion(dc, RegionFromRects(boxes), RealizeColor(dc, color), 0xF0);
}

// A filled triangle arrow pointing in a direction (0 up, 1 down, 2 left,
// 3 right) centred in r.
void Arrow(DcObj& dc, const RECT& r, int dir, COLORREF color, int dx = 0,
           int dy = 0) {
  int size = std::min(r.right - r.left, r.bottom - r.top);
  // The triangle grows with the smaller side: 16 pixels give (16 + 2) / 4 = 4 rows, with a base of
  // 2 * 3 + 1 = 7 pixels. Tiny rectangles still get 2 rows.
  int n = std::max(2, (size + 2) / 4);  // rows of the triangle
  int cx = (r.left + r.right) / 2 + dx, cy = (r.top + r.bottom) / 2 + dy;
  std::vector<pixman_box32_t> boxes;
  for (int i = 0; i < n; ++i) {
    // Row i is 2 * i + 1 pixels wide and i = 0 is the tip, so the four cases differ just in the
    // axis and direction in which i runs.
    int half = i;
    switch (dir) {
      case 0:
        boxes.push_back(
            {cx - half, cy - n / 2 + i, cx + half + 1, cy - n / 2 + i + 1});
        break;
      case 1:
        boxes.push_back(
            {cx - half, cy + n / 2 - i, cx + half + 1, cy + n / 2 - i + 1});
        break;
      case 2:
        boxes.push_back(
            {cx - n / 2 + i, cy - half, cx - n / 2 + i + 1, cy + half + 1});
        break;
      default:
        boxes.push_back(
            {cx + n / 2 - i, cy - half, cx + n / 2 - i + 1, cy + half + 1});
        break;
    }
  }
  PaintRegion(dc, RegionFromRects(boxes), RealizeColor(dc, color), 0xF0);
}

// The classic checked face: a checker of the face and highlight colours.
void CheckedFace(DcObj& dc, const RECT& surface_rc) {
  Paint checker;
  checker.solid = false;
  checker.w = checker.h = 2;
  uint32_t a = RealizeColor(dc, Sys(COLOR_BTNFACE)).pixel;
  uint32_t b = RealizeColor(dc, Sys(COLOR_BTNHIGHLIGHT)).pixel;
  checker.tile = {a, b, b, a};
  // As the tile follows the DC's origin, checked faces drawn side by side continue one pattern.
  checker.org_x = dc.origin.x;
  checker.org_y = dc.origin.y;
  PaintRect(dc, surface_rc, checker, 0xF0);
}

// The face of a push, caption or scroll button. Flat buttons, and pressed
// scroll arrows, have a one-pixel shadow frame; other pressed (or checked)
// buttons are sunken; the rest raised.
void ButtonFace(DcObj& dc, HDC hdc, RECT logical, UINT state, bool scroll) {
  // The rectangle comes in by value, so the adjustment made for checked buttons does not reach the
  // caller.
  bool down = state & (DFCS_PUSHED | DFCS_CHECKED);
  if ((state & DFCS_FLAT) || (scroll && down)) {
    RECT r = dc.ToSurface(logical);
    FillSurf(dc, r, Sys(COLOR_BTNFACE));
    EdgeRing(dc, r, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW), BF_RECT);
    return;
  }
  if (!down) {
    DrawEdge(hdc, &logical, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    return;
  }
  if (!(state & DFCS_CHECKED)) {
    DrawEdge(hdc, &logical, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_SOFT);
    return;
  }
  // BF_MIDDLE is left out because the checker supplies the face. BF_ADJUST reduces the rectangle
  // to the inside of the two rings, which is then converted for the fill.
  DrawEdge(hdc, &logical, EDGE_SUNKEN, BF_RECT | BF_SOFT | BF_ADJUST);
  CheckedFace(dc, dc.ToSurface(logical));
}

void CheckBox(DcObj& dc, HDC hdc, RECT logical, UINT state) {
  // A square of the smaller side, at the left, centred vertically.
  int side =
      std::min(logical.right - logical.left, logical.bottom - logical.top);
  // The bottom is set once the top is known. A 13 x 20 rectangle gives a side of 13, with the box
  // starting (20 - 13) / 2 = 3 pixels down.
  RECT box{logical.left,
           logical.top + (logical.bottom - logical.top - side) / 2,
           logical.left + side, 0};
  box.bottom = box.top + side;
  bool three = (state & 0x1F) == DFCS_BUTTON3STATE;
  COLORREF face = (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? Sys(COLOR_BTNFACE)
                                                          : Sys(COLOR_WINDOW);
  // Both branches leave the inside of the border here. A 13-pixel box keeps 9 pixels within the
  // sunken edge, enough for the 7-pixel check mark, but 11 within the one-pixel frame.
  RECT in = box;
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    RECT s = dc.ToSurface(box);
    COLORREF c =
        (state & DFCS_MONO) ? Sys(COLOR_WINDOWFRAME) : Sys(COLOR_BTNSHADOW);
    EdgeRing(dc, s, c, c, BF_RECT);
    in = RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  } else {
    DrawEdge(hdc, &in, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  RECT si = dc.ToSurface(in);
  // The checked three-state box shows the checker and a shadow-coloured mark, which tells it apart
  // from an ordinary check.
  if (three && (state & DFCS_CHECKED)) {
    CheckedFace(dc, si);
  } else {
    FillSurf(dc, si, face);
  }
  if (state & DFCS_CHECKED) {
    COLORREF mark = (three || (state & DFCS_INACTIVE)) ? Sys(COLOR_BTNSHADOW)
                                                       : Sys(COLOR_WINDOWTEXT);
    Glyph(dc, si,
          {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...",
           "..#...."},
          mark);
  }
}

void RadioButton(DcObj& dc, RECT logical, UINT state) {
  int side =
      std::min(logical.right - logical.left, logical.bottom - logical.top);
  RECT box{logical.left,
           logical.top + (logical.bottom - logical.top - side) / 2,
           logical.left + side, 0};
  box.bottom = box.top + side;
  RECT s = dc.ToSurface(box);
  // Draws a one-pixel round outline: the ellipse minus its own erosion, painted in two colours to
  // suggest light from the upper left.
  auto ring = [&](const RECT& r, COLORREF tl, COLORREF br) {
    std::vector<Span> outer = EllipseSpans(r.left, r.top, r.right, r.bottom);
    Region o = RegionFromSpans(outer);
    o.Subtract(RegionFromSpans(Erode(outer)));
    // Split along the anti-diagonal: upper-left half and lower-right half.
    std::vector<pixman_box32_t> ul, lr;
    auto [boxes, n] = o.Boxes();
    // This is twice the x + y of the box's centre, kept doubled to avoid fractions. For a box of 0
    // to 12 it is 22: pixel (5, 5) gives 20 and goes to the upper left, (5, 6) gives 22 and goes
    // to the lower right.
    int sum = r.left + r.right + r.top + r.bottom - 2;
    for (int i = 0; i < n; ++i)
      for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
        for (int x = boxes[i].x1; x < boxes[i].x2; ++x)
          (2 * (x + y) < sum ? ul : lr).push_back({x, y, x + 1, y + 1});
    PaintRegion(dc, RegionFromRects(ul), RealizeColor(dc, tl), 0xF0);
    PaintRegion(dc, RegionFromRects(lr), RealizeColor(dc, br), 0xF0);
  };
  RECT inner{s.left + 1, s.top + 1, s.right - 1, s.bottom - 1};
  RECT face{s.left + 2, s.top + 2, s.right - 2, s.bottom - 2};
  COLORREF fill = (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? Sys(COLOR_BTNFACE)
                                                          : Sys(COLOR_WINDOW);
  // The face is painted before the rings, so a ring pixel that coincides with it keeps the ring's
  // colour.
  PaintRegion(dc,
              RegionFromSpans(
                  EllipseSpans(face.left, face.top, face.right, face.bottom)),
              RealizeColor(dc, fill), 0xF0);
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    COLORREF c =
        (state & DFCS_MONO) ? Sys(COLOR_WINDOWFRAME) : Sys(COLOR_BTNSHADOW);
    ring(s, c, c);
  } else {
    ring(s, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    ring(inner, Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
  }
  if (state & DFCS_CHECKED) {
    int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
    // The dot is a third of the side, at least 2 pixels: a side of 13 gives 4, running from cx - 2
    // to cx + 1.
    int d = std::max(2, side / 3);
    RECT dot{cx - d / 2, cy - d / 2, cx - d / 2 + d, cy - d / 2 + d};
    COLORREF c =
        (state & DFCS_INACTIVE) ? Sys(COLOR_GRAYTEXT) : Sys(COLOR_WINDOWTEXT);
    PaintRegion(
        dc,
        RegionFromSpans(RoundRectSpans(dot.left, dot.top, dot.right, dot.bottom,
                                       d / 2 + 1, d / 2 + 1)),
        RealizeColor(dc, c), 0xF0);
  }
}

// The offset applies to both axes, for the pressed shift or the highlight copy of a disabled
// glyph. An unlisted kind draws nothing.
void CaptionGlyph(DcObj& dc, const RECT& r, UINT kind, COLORREF c, int off) {
  switch (kind) {
    case DFCS_CAPTIONCLOSE:
      Glyph(dc, r,
            {"##....##", ".##..##.", "..####..", "...##...", "..####..",
             ".##..##.", "##....##"},
            c, off, off);
      break;
    case DFCS_CAPTIONMIN:
      // The blank rows count towards the height when the glyph is centred. They make it 7 rows
      // high like the close glyph, so the bar lines up with that glyph's bottom.
      Glyph(dc, r,
            {"......", "......", "......", "......", "......", "######",
             "######"},
            c, off, off);
      break;
    case DFCS_CAPTIONMAX:
      Glyph(dc, r,
            {"#########", "#########", "#.......#", "#.......#", "#.......#",
             "#.......#", "#.......#", "#########"},
            c, off, off);
      break;
    case DFCS_CAPTIONRESTORE:
      Glyph(dc, r,
            {"..######", "..######", "..#....#", "######.#", "######.#",
             "#....###", "#....#..", "#....#..", "######.."},
            c, off, off);
      break;
    case DFCS_CAPTIONHELP:
      Glyph(dc, r,
            {".####.", "##..##", "....##", "...##.", "..##..", "..##..",
             "......", "..##.."},
            c, off, off);
      break;
  }
}

}  // namespace

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  // Frame controls are small; a larger rectangle keeps its top-left 4096 x
  // 4096 pixels, so the per-pixel glyph work stays bounded.
  constexpr LONG kMaxSide = 4096;
  // Work goes on with a clamped copy, so the caller's rectangle is not changed.
  RECT r = ClampRc(*rect);
  // This precedes the type switch, so an empty rectangle reports success even for an unknown type.
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;  // nothing to draw
  if (r.right > r.left + kMaxSide) r.right = r.left + kMaxSide;
  if (r.bottom > r.top + kMaxSide) r.bottom = r.top + kMaxSide;
  bool inactive = state & DFCS_INACTIVE;
  int off = (state & DFCS_PUSHED) ? 1 : 0;
  switch (type) {
    case DFC_BUTTON: {
      UINT kind = state & 0x1F;
      if (kind == DFCS_BUTTONPUSH) {
        ButtonFace(*dc, hdc, r, state, false);
        return TRUE;
      }
      // Any one of the three radio bits selects the round button; the kinds left over, plain and
      // three-state, are drawn as check boxes.
      if (kind &
          (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        RadioButton(*dc, r, state);
        return TRUE;
      }
      CheckBox(*dc, hdc, r, state);
      return TRUE;
    }
    case DFC_SCROLL: {
      UINT kind = state & 0x1F;
      if (kind == DFCS_SCROLLSIZEGRIP) {
        // Three groups of diagonal lines towards the bottom-right corner:
        // counting diagonals from the corner, a shadow pair and a
        // highlight, then a gap of face.
        RECT s = dc->ToSurface(r);
        FillSurf(*dc, s, Sys(COLOR_BTNFACE));
        int side = std::min(s.right - s.left, s.bottom - s.top);
        // Diagonals 1 to 3, 5 to 7 and 9 to 11 form the three groups. Stopping below the side
        // keeps them within a small rectangle.
        for (int d = 1; d < std::min(12, side); ++d) {
          if (d % 4 == 0) continue;
          COLORREF c =
              d % 4 == 3 ? Sys(COLOR_BTNHIGHLIGHT) : Sys(COLOR_BTNSHADOW);
          std::vector<pixman_box32_t> boxes;
          // Diagonal d has d + 1 pixels, from the bottom row up to the right column. For d = 2
          // they are 3, 2 and 1 pixels from the right edge and 1, 2 and 3 from the bottom.
          for (int t = 0; t <= d; ++t)
            boxes.push_back({s.right - 1 - d + t, s.bottom - 1 - t,
                             s.right - d + t, s.bottom - t});
          PaintRegion(*dc, RegionFromRects(boxes), RealizeColor(*dc, c), 0xF0);
        }
        return TRUE;
      }
      // The checked bit is removed so that it cannot make the arrow button look pressed.
      ButtonFace(*dc, hdc, r, state & ~DFCS_CHECKED, true);
      RECT s = dc->ToSurface(r);
      // Down is the fallback for any kind not named here.
      int dir = kind == DFCS_SCROLLUP      ? 0
                : kind == DFCS_SCROLLLEFT  ? 2
                : kind == DFCS_SCROLLRIGHT ? 3
                                           : 1;
      // A disabled arrow looks engraved: a highlight copy one pixel down and right, then the
      // shadow copy over it. The order matters where the two overlap, and the pressed shift is not
      // applied.
      if (inactive) {
        Arrow(*dc, s, dir, Sys(COLOR_BTNHIGHLIGHT), 1, 1);
        Arrow(*dc, s, dir, Sys(COLOR_BTNSHADOW));
      } else {
        Arrow(*dc, s, dir, Sys(COLOR_BTNTEXT), off, off);
      }
      return TRUE;
    }
    case DFC_CAPTION: {
      // Without the checked bit a caption button cannot take the checker face; pressed still gives
      // the sunken one.
      ButtonFace(*dc, hdc, r, state & ~DFCS_CHECKED, false);
      RECT s = dc->ToSurface(r);
      UINT kind = state & 0x1F;
      if (inactive) {
        CaptionGlyph(*dc, s, kind, Sys(COLOR_BTNHIGHLIGHT), 1);
        CaptionGlyph(*dc, s, kind, Sys(COLOR_BTNSHADOW), 0);
      } else {
        CaptionGlyph(*dc, s, kind, Sys(COLOR_BTNTEXT), off);
      }
      return TRUE;
    }
    case DFC_MENU: {
      // Menu glyphs are black on white, for use as masks.
      RECT s = dc->ToSurface(r);
      // Fixed colours replace the system ones so the mask stays two-valued under any colour
      // scheme. A kind not listed below leaves the area white.
      FillSurf(*dc, s, RGB(255, 255, 255));
      switch (state & 0x1F) {
        case DFCS_MENUARROW:
          Arrow(*dc, s, 3, 0);
          break;
        case DFCS_MENUCHECK:
          Glyph(*dc, s,
                {"......#", ".....##", "#...###", "##.###.", "#####..",
                 ".###...", "..#...."},
                0);
          break;
        case DFCS_MENUBULLET:
          Glyph(*dc, s, {".##.", "####", "####", ".##."}, 0);
          break;
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---------------------------------------------------------------- gradients

BOOL GradientFill(HDC hdc, const TRIVERTEX* v, ULONG nv, const void* mesh,
                  ULONG nm, ULONG mode) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !v || !mesh) return FALSE;
  // Vertex channels have 16 bits and the surface 8, so the high byte is kept: 0xFF00 becomes 0xFF.
  // The result is packed with alpha on top, then red, green and blue.
  auto pixel = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (a >> 8) << 24 | (r >> 8) << 16 | (g >> 8) << 8 | (b >> 8);
  };
  const Region& clip = dc->Clip();
  if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < nm; ++i) {
      // Indices are checked as the loop reaches them, so a bad entry fails the call while
      // rectangles before it stay painted.
      if (rects[i].UpperLeft >= nv || rects[i].LowerRight >= nv) return FALSE;
      TRIVERTEX a = v[rects[i].UpperLeft], b = v[rects[i].LowerRight];
      RECT r{dc->Sx(a.x), dc->Sy(a.y), dc->Sx(b.x), dc->Sy(b.y)};
      bool h = mode == GRADIENT_FILL_RECT_H;
      // If the rectangle is reversed along the gradient, the vertices are swapped whole so that
      // each colour stays at its own end. A reversal on the other axis needs just the coordinates
      // put in order, as is done next.
      if ((h && r.left > r.right) || (!h && r.top > r.bottom)) {
        std::swap(a, b);
        r = RECT{dc->Sx(a.x), dc->Sy(a.y), dc->Sx(b.x), dc->Sy(b.y)};
      }
      if (r.left > r.right) std::swap(r.left, r.right);
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      Region area(r);
      area.Intersect(clip);
      if (area.Empty()) continue;
      DrawScope scope(*dc, area.Box());
      if (!scope.ok()) continue;
      // The span cannot be 0 here: the area is not empty, so the rectangle has width and height.
      int span = h ? r.right - r.left : r.bottom - r.top;
      auto color_at = [&](int i2) {
        // Signed 64-bit arithmetic lets a channel fall as well as rise. From 0 to 65280 over 4
        // pixels the steps are 0, 16320, 32640 and 48960; the end colour belongs to the excluded
        // edge and is not reached.
        auto lerp = [&](uint32_t c0, uint32_t c1) {
          return uint32_t(int64_t(c0) +
                          (int64_t(c1) - int64_t(c0)) * i2 / span);
        };
        return pixel(lerp(a.Red, b.Red), lerp(a.Green, b.Green),
                     lerp(a.Blue, b.Blue), lerp(a.Alpha, b.Alpha));
      };
      auto [boxes, n] = area.Boxes();
      bool mono = dc->Mono();
      for (int k = 0; k < n; ++k)
        for (int y = boxes[k].y1; y < boxes[k].y2; ++y) {
          uint32_t* row = scope.surface().Row(y);
          for (int x = boxes[k].x1; x < boxes[k].x2; ++x) {
            uint32_t px = color_at(h ? x - r.left : y - r.top);
            // On a monochrome DC the blended colour must first be reduced to one the surface can
            // hold. Pixels are stored directly, without the DC's mix mode.
            row[x] = mono ? RealizeColor(*dc, PixelToColor(px)).pixel : px;
          }
        }
    }
    return TRUE;
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {
    const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
    for (ULONG i = 0; i < nm; ++i) {
      ULONG idx[3] = {tris[i].Vertex1, tris[i].Vertex2, tris[i].Vertex3};
      if (idx[0] >= nv || idx[1] >= nv || idx[2] >= nv) return FALSE;
      POINT p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = POINT{dc->Sx(v[idx[k]].x), dc->Sy(v[idx[k]].y)};
      int cnt = 3;
      RECT cb = clip.Box();
      // The clip's rows bound the spans, so a triangle far larger than the surface costs its
      // visible height.
      Region area = RegionFromSpans(
          PolygonSpans(p, &cnt, 1, ALTERNATE, cb.top, cb.bottom));
      area.Intersect(clip);
      if (area.Empty()) continue;
      // This is twice the signed area of the triangle. It is 0 when the corners lie on one line,
      // and the weights below divide by it.
      double det = double(p[1].y - p[2].y) * (p[0].x - p[2].x) +
                   double(p[2].x - p[1].x) * (p[0].y - p[2].y);
      if (det == 0) continue;
      DrawScope scope(*dc, area.Box());
      if (!scope.ok()) continue;
      auto [boxes, n] = area.Boxes();
      for (int k = 0; k < n; ++k)
        for (int y = boxes[k].y1; y < boxes[k].y2; ++y)
          for (int x = boxes[k].x1; x < boxes[k].x2; ++x) {
            // Colours are sampled at the pixel's centre.
            double px = x + 0.5, py = y + 0.5;
            // l0, l1 and l2 are the shares of the three corners: each is 1 at its own corner and 0
            // along the opposite side. The sign of det cancels, so the corners may run either way
            // round.
            double l0 = ((p[1].y - p[2].y) * (px - p[2].x) +
                         (p[2].x - p[1].x) * (py - p[2].y)) /
                        det;
            double l1 = ((p[2].y - p[0].y) * (px - p[2].x) +
                         (p[0].x - p[2].x) * (py - p[2].y)) /
                        det;
            double l2 = 1 - l0 - l1;
            // The member pointer lets one lambda blend all four channels. Clamping is needed
            // because a centre slightly outside the triangle gives a negative weight, and
            // converting a negative double to unsigned is undefined.
            auto mix = [&](uint16_t TRIVERTEX::*m) {
              double c = l0 * (v[idx[0]].*m) + l1 * (v[idx[1]].*m) +
                         l2 * (v[idx[2]].*m);
              return uint32_t(std::clamp(c, 0.0, 65535.0));
            };
            scope.surface().Row(y)[x] =
                pixel(mix(&TRIVERTEX::Red), mix(&TRIVERTEX::Green),
                      mix(&TRIVERTEX::Blue), mix(&TRIVERTEX::Alpha));
          }
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace qs
