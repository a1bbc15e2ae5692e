// Regions on pixman_region32 and the shape scan conversion shared by regions
// and drawing (ellipses, round rectangles, polygons).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/GdiObjects.h"

namespace qs {

// ---------------------------------------------------------------- Region

RECT Region::Box() const {
  // Extents of an empty region can still carry a position, so zeros are returned instead.
  if (Empty()) return RECT{};
  const pixman_box32_t* b =
      pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

void Region::IntersectRect(const RECT& r) {
  RECT rc = ClampRc(r);
  // pixman takes width and height as unsigned, so a reversed rectangle would become a huge one.
  // Intersecting with an empty rectangle leaves nothing.
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    pixman_region32_clear(&r_);
    return;
  }
  pixman_region32_intersect_rect(&r_, &r_, rc.left, rc.top, rc.right - rc.left,
                                 rc.bottom - rc.top);
}

void Region::UnionRect(const RECT& r) {
  RECT rc = ClampRc(r);
  // An empty rectangle adds nothing, and returning here also keeps a negative extent from reaching
  // pixman's unsigned width and height.
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  pixman_region32_union_rect(&r_, &r_, rc.left, rc.top, rc.right - rc.left,
                             rc.bottom - rc.top);
}

void Region::Reset(const RECT& r) {
  RECT rc = ClampRc(r);
  // pixman's reset expects a non-empty box, so the empty case is cleared instead. The cast below
  // relies on RECT and the pixman box both being four 32-bit values in the order left, top, right,
  // bottom.
  if (rc.right <= rc.left || rc.bottom <= rc.top)
    pixman_region32_clear(&r_);
  else
    pixman_region32_reset(&r_,
                          const_cast<pixman_box32_t*>(
                              reinterpret_cast<const pixman_box32_t*>(&rc)));
}

int Region::Complexity() const {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r_));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Region RegionFromRects(const std::vector<pixman_box32_t>& rects) {
  Region r;
  std::vector<pixman_box32_t> valid;
  valid.reserve(rects.size());
  // Empty and reversed boxes are filtered out before pixman sees them.
  for (const auto& b : rects)
    if (b.x2 > b.x1 && b.y2 > b.y1) valid.push_back(b);
  if (valid.empty()) return r;
  // The default-constructed region is finished first because init_rects overwrites its fields. If
  // that call fails, the region is initialised again as empty, so its destructor still finds a
  // valid object.
  pixman_region32_fini(r.get());
  // init_rects validates: overlapping and unsorted rectangles are merged into
  // y-x bands.
  if (!pixman_region32_init_rects(r.get(), valid.data(), int(valid.size())))
    pixman_region32_init(r.get());
  return r;
}

Region RegionFromSpans(const std::vector<Span>& spans) {
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(spans.size());
  // Each span becomes a box one row high; pixman joins neighbouring rows that have the same
  // extent.
  for (const Span& s : spans)
    if (s.x1 > s.x0) boxes.push_back({s.x0, s.y, s.x1, s.y + 1});
  return RegionFromRects(boxes);
}

RECT IntersectRc(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top),
         std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give zero size, not negative size: [0, 10) and [20, 30) give left
  // 20 and right 10, and right is raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool EmptyRc(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// ---------------------------------------------------------------- shapes

// The ellipse through the outermost pixel centres of [left, right) x [top,
// bottom): pixel (x, y) belongs to it when (x - cx)^2 / a^2 + (y - cy)^2 / b^2
// stays within 1 plus half a pixel of tolerance, so the extreme rows and
// columns are reached and small corners (3 x 3) lose their corner pixel.
// Symmetric by construction. Gives the span of row y (false when empty).
namespace {
bool EllipseRow(int left, int top, int right, int bottom, int y, int* x0,
                int* x1) {
  int w = right - left, h = bottom - top;
  // For a 3 x 3 box a = b = 1 and the tolerance is 0.5. Row 0 has rem 0.5 and half 0.71 around
  // centre 1, giving the span [1, 2) without its corners; row 1 has half 1.22 and is clamped to
  // [0, 3).
  double a = (w - 1) / 2.0, b = (h - 1) / 2.0;
  double cx = left + a, cy = top + b;
  double m = std::min(a, b);
  // One pixel of width or height makes m zero, and the tests here and below avoid dividing by it.
  double tol = m > 0 ? 1.0 / (2.0 * m) : 0.0;
  double ty = b > 0 ? (y - cy) / b : 0.0;
  double rem = 1.0 + tol - ty * ty;
  if (rem < 0) return false;
  // The tolerance can make half larger than a, hence the clamping to the box. The 1e-9 keeps
  // rounding errors from moving an edge that falls on a whole pixel.
  double half = a * std::sqrt(rem);
  *x0 = std::max(int(std::ceil(cx - half - 1e-9)), left);
  *x1 = std::min(int(std::floor(cx + half + 1e-9)) + 1, right);
  return *x1 > *x0;
}
}  // namespace

std::vector<Span> EllipseSpans(int left, int top, int right, int bottom,
                               int ylo, int yhi) {
  left = Coord(left), top = Coord(top), right = Coord(right);
  bottom = Coord(bottom);
  std::vector<Span> out;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right - left <= 0 || bottom - top <= 0) return out;
  // Rows are limited to [ylo, yhi), which saves work for callers that need a part of the shape,
  // and they come out from top to bottom.
  for (int y = std::max(top, ylo); y < std::min(bottom, yhi); ++y) {
    int x0, x1;
    if (EllipseRow(left, top, right, bottom, y, &x0, &x1))
      out.push_back({y, x0, x1});
  }
  return out;
}

std::vector<Span> RoundRectSpans(int left, int top, int right, int bottom,
                                 int ew, int eh, int ylo, int yhi) {
  left = Coord(left), top = Coord(top), right = Coord(right);
  bottom = Coord(bottom), ew = Coord(ew), eh = Coord(eh);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  int w = right - left, h = bottom - top;
  // The corner ellipse may be given with negative size and is cut to the rectangle, so opposite
  // corners cannot overlap.
  ew = std::min(std::abs(ew), w);
  eh = std::min(std::abs(eh), h);
  std::vector<Span> out;
  if (w <= 0 || h <= 0) return out;
  // A corner less than 2 pixels wide or high has nothing to round off, so a plain rectangle
  // results.
  bool round = ew >= 2 && eh >= 2;
  // The corners are the quarters of an ew x eh ellipse: its top rows round
  // the top corners, the same rows mirrored the bottom ones.
  int corner_rows = eh / 2;
  for (int y = std::max(top, ylo); y < std::min(bottom, yhi); ++y) {
    int in = 0;
    if (round) {
      int dy = y - top, from_bottom = bottom - 1 - y;
      // Counts rows from the nearer horizontal edge. With top 0, bottom 20 and eh 8, row 18 is 1
      // from the bottom and uses ellipse row 1; rows 4 to 15 get -1 and keep full width.
      int row = dy < corner_rows            ? dy
                : from_bottom < corner_rows ? from_bottom
                                            : -1;
      int x0, x1;
      if (row >= 0) in = EllipseRow(0, 0, ew, eh, row, &x0, &x1) ? x0 : ew / 2;
    }
    // The same inset is taken from both sides: an inset of 3 on [0, 20) leaves [3, 17).
    if (right - in > left + in) out.push_back({y, left + in, right - in});
  }
  return out;
}

std::vector<Span> PolygonSpans(const POINT* pts, const int* counts, int polys,
                               int fill_mode, int ylo, int yhi) {
  // Edges are stored from top to bottom, so y0 < y1 holds, and dir remembers which way the outline
  // ran for the winding rule.
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int miny = INT32_MAX, maxy = INT32_MIN;
  const POINT* p = pts;
  for (int k = 0; k < polys; ++k) {
    int n = counts[k];
    for (int i = 0; i < n; ++i) {
      // The modulo joins the last point to the first, so outlines need not repeat their start. It
      // requires a count that is not zero.
      POINT a = p[i], b = p[(i + 1) % n];
      miny = std::min(miny, int(a.y));
      maxy = std::max(maxy, int(a.y));
      // Horizontal edges are left out: they bound no row by themselves and would cause a division
      // by zero in the crossing formula.
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back(
            {double(a.x), double(a.y), double(b.x), double(b.y), 1});
      else
        edges.push_back(
            {double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
    p += n;
  }
  std::vector<Span> out;
  if (edges.empty()) return out;
  std::vector<std::pair<double, int>> xs;
  for (int y = std::max(miny, ylo); y < std::min(maxy, yhi); ++y) {
    // Rows sample at their integer y, the top edge included and the bottom
    // one excluded; a row covers [ceil(xa), ceil(xb)).
    double sy = y;
    xs.clear();
    for (const Edge& e : edges) {
      // Half-open in y, so a vertex where one edge ends and the next begins is counted once.
      if (sy < e.y0 || sy >= e.y1) continue;
      double x = e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
      xs.push_back({x, e.dir});
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // For a square [0, 10) around a square [3, 7) drawn in the same direction, winding counts 1,
      // 2, 1, 0 and fills it all, while the alternate rule goes 1, 0, 1, 0 and leaves the inner
      // square open.
      wind = fill_mode == WINDING ? wind + xs[i].second : (wind ^ 1);
      if (wind == 0) continue;
      int x0 = int(std::ceil(xs[i].first - 1e-9));
      // Both ends round up, so two polygons sharing an edge neither overlap nor leave a gap along
      // it.
      int x1 = int(std::ceil(xs[i + 1].first - 1e-9));
      if (x1 > x0) out.push_back({y, x0, x1});
    }
  }
  return out;
}

// ---------------------------------------------------------------- calls

namespace {

RegionObj* Rgn(HRGN h) { return GetObj<RegionObj>(h, OBJ_REGION); }

HRGN AddRegion(Region r) {
  Gdi* g = Gdi::Current();
  if (!g) return nullptr;
  auto o = std::make_shared<RegionObj>();
  o->rgn = std::move(r);
  return ToHandle<HRGN>(g->Add(std::move(o)));
}

// Corners may arrive in either order: (10, 8, 2, 3) becomes (2, 3, 10, 8).
RECT Ordered(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return RECT{l, t, r, b};
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  return AddRegion(Region(Ordered(l, t, r, b)));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  return AddRegion(RegionFromSpans(RoundRectSpans(l, t, r, b, w, h)));
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  return AddRegion(RegionFromSpans(EllipseSpans(l, t, r, b)));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
  // Two points are accepted but enclose nothing, so the result is an empty region and not a null
  // handle.
  if (!pts || count < 2) return nullptr;
  return AddRegion(RegionFromSpans(PolygonSpans(pts, &count, 1, mode)));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys,
                          int mode) {
  if (!pts || !counts || polys <= 0) return nullptr;
  // PolygonSpans advances through the points by these counts and takes a modulo by them, so a zero
  // or negative one must be stopped here.
  for (int i = 0; i < polys; ++i)
    if (counts[i] < 2) return nullptr;
  return AddRegion(RegionFromSpans(PolygonSpans(pts, counts, polys, mode)));
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  if (!data || size < sizeof(RGNDATAHEADER)) return nullptr;
  // Shifts are accepted, but scaling, rotation and shear are refused because the boxes could not
  // simply be moved.
  if (xform && (xform->eM11 != 1 || xform->eM22 != 1 || xform->eM12 != 0 ||
                xform->eM21 != 0))
    return nullptr;
  const RGNDATAHEADER& h = data->rdh;
  if (h.iType != RDH_RECTANGLES || h.dwSize < sizeof(RGNDATAHEADER))
    return nullptr;
  // Computed in 64 bits: 0x10000000 rectangles of 16 bytes would wrap to 0 in 32 bits and pass the
  // test.
  if (uint64_t(h.dwSize) + uint64_t(h.nCount) * sizeof(RECT) > size)
    return nullptr;
  // The rectangles start at the header size given in the data, which may be larger than the
  // structure.
  const char* base = reinterpret_cast<const char*>(data) + h.dwSize;
  std::vector<pixman_box32_t> boxes(h.nCount);
  int dx = xform ? int(std::lround(xform->eDx)) : 0;
  int dy = xform ? int(std::lround(xform->eDy)) : 0;
  for (DWORD i = 0; i < h.nCount; ++i) {
    RECT rc;
    // Copied out because that header size need not leave the rectangles aligned.
    std::memcpy(&rc, base + i * sizeof(RECT), sizeof rc);
    RECT o = Ordered(rc.left, rc.top, rc.right, rc.bottom);
    boxes[i] = {o.left + dx, o.top + dy, o.right + dx, o.bottom + dy};
  }
  return AddRegion(RegionFromRects(boxes));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  RegionObj* d = Rgn(dest);
  RegionObj* a = Rgn(src1);
  if (!d || !a) return ERROR;
  // A copy needs one source, so it is handled before src2 is looked up and src2 may be null.
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return d->rgn.Complexity();
  }
  RegionObj* b = Rgn(src2);
  if (!b) return ERROR;
  // The work is done on a copy, so dest may be the same region as either source, and an unknown
  // mode leaves dest unchanged.
  Region r = a->rgn;
  switch (mode) {
    case RGN_AND:
      r.Intersect(b->rgn);
      break;
    case RGN_OR:
      r.Union(b->rgn);
      break;
    case RGN_DIFF:
      r.Subtract(b->rgn);
      break;
    case RGN_XOR: {
      // The difference is built as (b - a) joined with (a - b), with both sources still intact
      // when they are subtracted.
      Region other = b->rgn;
      other.Subtract(a->rgn);
      r.Subtract(b->rgn);
      r.Union(other);
      break;
    }
    default:
      return ERROR;
  }
  d->rgn = r;
  return d->rgn.Complexity();
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  RegionObj* o = Rgn(rgn);
  if (!o) return FALSE;
  // The shape is replaced inside the existing object, so the handle stays the same.
  o->rgn.Reset(Ordered(l, t, r, b));
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObj* o = Rgn(rgn);
  if (!o) return ERROR;
  o->rgn.Offset(Coord(dx), Coord(dy));
  return o->rgn.Complexity();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObj* o = Rgn(rgn);
  return o && o->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  RegionObj* o = Rgn(rgn);
  if (!o || !rc) return FALSE;
  RECT r = Ordered(rc->left, rc->top, rc->right, rc->bottom);
  if (EmptyRc(r)) return FALSE;
  pixman_box32_t box{r.left, r.top, r.right, r.bottom};
  // Partial overlap counts as well; just a rectangle wholly outside gives FALSE.
  return pixman_region32_contains_rectangle(o->rgn.get(), &box) !=
                 PIXMAN_REGION_OUT
             ? TRUE
             : FALSE;
}

int GetRgnBox(HRGN rgn, RECT* rc) {
  RegionObj* o = Rgn(rgn);
  if (!o || !rc) return ERROR;
  *rc = o->rgn.Box();
  return o->rgn.Complexity();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj* ra = Rgn(a);
  RegionObj* rb = Rgn(b);
  if (!ra || !rb) return ERROR;
  // Two empty regions are equal even if their leftover extents differ, and pixman's comparison
  // looks at extents.
  if (ra->rgn.Empty() || rb->rgn.Empty())
    return ra->rgn.Empty() == rb->rgn.Empty() ? TRUE : FALSE;
  return pixman_region32_equal(ra->rgn.get(), rb->rgn.get()) ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data) {
  RegionObj* o = Rgn(rgn);
  if (!o) return 0;
  auto [boxes, n] = o->rgn.Boxes();
  // With the 32-byte header and 16 bytes per rectangle, 3 rectangles need 80 bytes.
  DWORD need = DWORD(sizeof(RGNDATAHEADER) + size_t(n) * sizeof(RECT));
  // A null buffer asks for the size, so callers can allocate and call again. A buffer that is too
  // small gets 0 and is not written to.
  if (!data) return need;
  if (size < need) return 0;
  data->rdh = RGNDATAHEADER{};
  data->rdh.nCount = DWORD(n);
  data->rdh.nRgnSize = DWORD(size_t(n) * sizeof(RECT));
  data->rdh.rcBound = o->rgn.Box();
  char* out = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
  for (int i = 0; i < n; ++i) {
    RECT rc{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
    std::memcpy(out + size_t(i) * sizeof(RECT), &rc, sizeof rc);
  }
  return need;
}

// ---------------------------------------------------------------- painting

namespace {
// A region given in logical units, in surface coordinates.
Region ToSurface(DcObj& dc, const Region& logical) {
  // Works on a copy so that painting does not move the caller's region. The mapping is a shift by
  // the surface position of logical (0, 0), without scaling.
  Region r = logical;
  r.Offset(dc.Sx(0), dc.Sy(0));
  return r;
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DcObj* dc = GetDc(hdc);
  RegionObj* o = Rgn(rgn);
  auto* b = GetObj<BrushObj>(brush, OBJ_BRUSH);
  if (!dc || !o || !b) return FALSE;
  // The raster code is fixed here, whereas PaintRgn derives it from the DC's rop2 and uses the
  // DC's selected brush.
  PaintRegion(*dc, ToSurface(*dc, o->rgn), RealizeBrush(*dc, b), 0xF0);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DcObj* dc = GetDc(hdc);
  RegionObj* o = Rgn(rgn);
  if (!dc || !o) return FALSE;
  PaintRegion(*dc, ToSurface(*dc, o->rgn),
              RealizeBrush(*dc, dc->st.brush.obj.get()),
              Rop2ToRop3(dc->st.rop2));
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  DcObj* dc = GetDc(hdc);
  RegionObj* o = Rgn(rgn);
  if (!dc || !o) return FALSE;
  PaintRegion(*dc, ToSurface(*dc, o->rgn), Paint{}, 0x55);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  DcObj* dc = GetDc(hdc);
  RegionObj* o = Rgn(rgn);
  auto* b = GetObj<BrushObj>(brush, OBJ_BRUSH);
  if (!dc || !o || !b || w <= 0 || h <= 0) return FALSE;
  // The frame is the region less the region eroded by w x h.
  Region eroded = o->rgn;
  // Intersecting copies shifted both ways trims both sides: for [0, 10) and w 2, [-2, 8) and [2,
  // 12) leave [2, 8). The copies come from the original region, not from the partly eroded one, so
  // the steps do not add up.
  for (int dx : {-w, w}) {
    Region s = o->rgn;
    s.Offset(dx, 0);
    eroded.Intersect(s);
  }
  for (int dy : {-h, h}) {
    Region s = o->rgn;
    s.Offset(0, dy);
    eroded.Intersect(s);
  }
  Region frame = o->rgn;
  // A region too narrow for the frame erodes to nothing and is painted whole: a width of 3 with w
  // 2 leaves no common columns.
  frame.Subtract(eroded);
  PaintRegion(*dc, ToSurface(*dc, frame), RealizeBrush(*dc, b), 0xF0);
  return TRUE;
}

}  // namespace qs
