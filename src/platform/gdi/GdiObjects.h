// The objects behind the drawing layer's handles, and the helpers the drawing
// units share. Internal to platform/gdi.
#pragma once

#include <pixman.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace qs {

// Object kinds: the documented OBJ_ values, plus our own for icons and image
// lists.
inline constexpr int kKindIcon = 20;
inline constexpr int kKindImageList = 21;

struct GdiObject {
  explicit GdiObject(int k) : kind(k) {}
  virtual ~GdiObject() = default;
  int kind;
  bool stock = false;
};

// Coordinates are kept within +-2^27 (the platform's documented range), so
// that sums and extents never overflow: a caller's "up to the end" rectangle
// of INT_MAX stays a very large one.
inline constexpr int64_t kCoordLimit = int64_t(1) << 27;
inline int Coord(int64_t v) {
  return int(v < -kCoordLimit  ? -kCoordLimit
             : v > kCoordLimit ? kCoordLimit
                               : v);
}
// A result handed back to a caller: exact where it fits in 32 bits.
inline LONG Sat(int64_t v) {
  return LONG(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
inline RECT ClampRc(const RECT& r) {
  return RECT{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)};
}

// RAII pixman region.
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  explicit Region(const RECT& r) {
    RECT rc = ClampRc(r);
    if (rc.right > rc.left && rc.bottom > rc.top)
      pixman_region32_init_rect(&r_, rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top);
    else
      pixman_region32_init(&r_);
  }
  explicit Region(const pixman_region32_t* src) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(src));
  }
  Region(const Region& o) : Region(&o.r_) {}
  Region& operator=(const Region& o) {
    if (this != &o)
      pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&o.r_));
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }
  bool Empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_));
  }
  RECT Box() const;
  void Offset(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  void Intersect(const Region& o) {
    pixman_region32_intersect(&r_, &r_, const_cast<pixman_region32_t*>(&o.r_));
  }
  void IntersectRect(const RECT& rc);
  void Union(const Region& o) {
    pixman_region32_union(&r_, &r_, const_cast<pixman_region32_t*>(&o.r_));
  }
  void UnionRect(const RECT& rc);
  void Subtract(const Region& o) {
    pixman_region32_subtract(&r_, &r_, const_cast<pixman_region32_t*>(&o.r_));
  }
  void Reset(const RECT& rc);
  bool Contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_),
                                          x, y, nullptr);
  }
  // Rectangles in y-x banded order.
  std::pair<const pixman_box32_t*, int> Boxes() const {
    int n = 0;
    const pixman_box32_t* b =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    return {b, n};
  }
  int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION

 private:
  pixman_region32_t r_;
};

// Builds a region from rectangles that may overlap or come in any order.
Region RegionFromRects(const std::vector<pixman_box32_t>& rects);

// A shape as row spans (half-open [x0, x1) at row y), used for ellipses,
// round rectangles and polygons.
struct Span {
  int y, x0, x1;
};
Region RegionFromSpans(const std::vector<Span>& spans);
// Only rows in [ylo, yhi) are produced: drawing passes its clip box, so a
// huge shape costs what its visible part costs; regions stay within
// kShapeRows of the origin.
inline constexpr int kShapeRows = 1 << 16;
std::vector<Span> EllipseSpans(int left, int top, int right, int bottom,
                               int ylo = -kShapeRows, int yhi = kShapeRows);
std::vector<Span> RoundRectSpans(int left, int top, int right, int bottom,
                                 int ew, int eh, int ylo = -kShapeRows,
                                 int yhi = kShapeRows);
std::vector<Span> PolygonSpans(const POINT* pts, const int* counts, int polys,
                               int fill_mode, int ylo = -kShapeRows,
                               int yhi = kShapeRows);

struct RegionObj : GdiObject {
  RegionObj() : GdiObject(OBJ_REGION) {}
  Region rgn;
};

struct BitmapObj : GdiObject {
  BitmapObj() : GdiObject(OBJ_BITMAP) {}
  int width = 0;
  int height = 0;
  int bpp = 32;                  // 1, 4, 8, 24 or 32
  bool dib = false;              // a DIB section
  bool top_down = false;         // DIB section rows stored top first
  int native_stride = 0;         // bytes per stored row (positive)
  uint8_t* native = nullptr;     // stored rows, first stored row first
  std::vector<uint8_t> own;      // storage of `native`
  std::vector<RGBQUAD> palette;  // DIB sections of 1, 4 and 8 bits
  // 32-bit pixels the drawing code works on: the stored rows themselves at 32
  // bits, a shadow converted on demand otherwise.
  std::shared_ptr<Surface> surface;
  std::vector<uint32_t> shadow;
  SIZE dimension;

  bool Mono() const { return bpp == 1; }
  // Stored row of picture row y.
  uint8_t* NativeRow(int y) const {
    return native +
           ptrdiff_t(top_down || !dib ? y : height - 1 - y) * native_stride;
  }
  // Converts the stored pixels of `rc` (clipped) into the surface, and back.
  void Load(RECT rc);
  void Store(RECT rc);
};

std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool dib,
                                     bool top_down,
                                     const RGBQUAD* palette = nullptr,
                                     int palette_size = 0);

struct BrushObj : GdiObject {
  BrushObj() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  // Pattern brushes: a copy of the bitmap's pixels.
  int pat_w = 0, pat_h = 0;
  bool pat_mono = false;
  std::vector<uint32_t> pat;
  HBITMAP pat_bitmap = nullptr;  // reported by GetObject
  bool dc_brush = false;         // DC_BRUSH: colour from the DC
};

struct PenObj : GdiObject {
  PenObj() : GdiObject(OBJ_PEN) {}
  int style = PS_SOLID;  // with end cap, join and type bits
  int width = 1;
  COLORREF color = 0;
  bool dc_pen = false;
  int Style() const { return style & PS_STYLE_MASK; }
};

class FontInstance;
struct FontObj : GdiObject {
  FontObj() : GdiObject(OBJ_FONT) {}
  LOGFONTW lf;
  std::shared_ptr<FontInstance> inst;
};

struct PaletteObj : GdiObject {
  PaletteObj() : GdiObject(OBJ_PAL) {}
};

template <typename T>
struct Selected {
  HGDIOBJ handle = nullptr;
  std::shared_ptr<T> obj;
};

struct DcState {
  POINT window_org, viewport_org, brush_org, cur_pos;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
  COLORREF dc_brush_color = 0xFFFFFF;
  COLORREF dc_pen_color = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  int poly_fill = ALTERNATE;
  UINT text_align = 0;
  int char_extra = 0;
  Selected<PenObj> pen;
  Selected<BrushObj> brush;
  Selected<FontObj> font;
  Selected<BitmapObj> bitmap;
  std::optional<Region> clip;  // device units
  std::optional<Region> meta;  // device units
};

struct DcObj : GdiObject {
  DcObj() : GdiObject(OBJ_DC) {}
  bool memory = false;
  // A window DC back in its cache answers nothing until handed out again.
  bool parked = false;
  // An own or class DC: its window or class frees it, DeleteDC cannot.
  bool kept = false;
  DcState st;
  std::vector<DcState> saved;
  std::shared_ptr<Surface> surface;  // window DCs
  POINT origin;                      // device (0, 0) in surface coordinates
  std::optional<Region> vis;         // surface coordinates

  // Cached clipping in surface coordinates.
  Region clip_cache;
  bool clip_valid = false;

  Surface* Target() const {
    return memory ? (st.bitmap.obj ? st.bitmap.obj->surface.get() : nullptr)
                  : surface.get();
  }
  bool Mono() const { return memory && st.bitmap.obj && st.bitmap.obj->Mono(); }
  BitmapObj* Bitmap() const { return memory ? st.bitmap.obj.get() : nullptr; }
  // Logical to surface coordinates.
  int Sx(int x) const {
    return Coord(int64_t(x) - st.window_org.x + st.viewport_org.x + origin.x);
  }
  int Sy(int y) const {
    return Coord(int64_t(y) - st.window_org.y + st.viewport_org.y + origin.y);
  }
  // Logical to device coordinates.
  int Dx(int x) const {
    return Coord(int64_t(x) - st.window_org.x + st.viewport_org.x);
  }
  int Dy(int y) const {
    return Coord(int64_t(y) - st.window_org.y + st.viewport_org.y);
  }
  RECT ToSurface(const RECT& r) const {
    return RECT{Sx(r.left), Sy(r.top), Sx(r.right), Sy(r.bottom)};
  }
  const Region& Clip();
  void InvalidateClip() { clip_valid = false; }
};

// Lookups in the current Gdi (null when stale or of another kind).
Gdi& G();
DcObj* GetDc(HDC dc);
template <typename T>
T* GetObj(const void* h, int kind) {
  Gdi* g = Gdi::Current();
  return g ? static_cast<T*>(g->Lookup(h, kind)) : nullptr;
}
template <typename T>
std::shared_ptr<T> GetShared(const void* h, int kind) {
  Gdi* g = Gdi::Current();
  return g ? std::static_pointer_cast<T>(g->LookupShared(h, kind)) : nullptr;
}
template <typename H>
H ToHandle(uintptr_t v) {
  return reinterpret_cast<H>(v);
}

// ---- pixel work shared by the drawing units (Blit.cpp)

RECT IntersectRc(const RECT& a, const RECT& b);
bool EmptyRc(const RECT& r);
inline COLORREF PixelToColor(uint32_t px) {
  return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16);
}
inline uint32_t ColorToPixel(COLORREF c) {
  return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}
// System colours given as COLORREF 0x80000000 | index are not used here;
// plain COLORREFs only (PALETTEINDEX forms are reduced to their RGB bits).
inline COLORREF PlainColor(COLORREF c) { return c & 0xFFFFFF; }

// A realised brush: a solid pixel, or a tile of pixels anchored at a device
// point, with an optional mask (hatch brushes in TRANSPARENT mode).
struct Paint {
  bool none = false;
  bool solid = true;
  uint32_t pixel = 0;
  int w = 0, h = 0;
  int org_x = 0, org_y = 0;  // surface coordinates of the tile's (0, 0)
  std::vector<uint32_t> tile;
  std::vector<uint8_t> mask;  // 1 = paint; empty = everywhere
};
Paint RealizeBrush(DcObj& dc, const BrushObj* brush);
Paint RealizeColor(DcObj& dc, COLORREF color);

// The drawing scope of one operation on a DC: loads the target's stored
// pixels under `bounds` (surface coordinates) first, stores them back and
// records damage after. `ok` is false when there is nothing to draw into.
class DrawScope {
 public:
  DrawScope(DcObj& dc, RECT bounds);
  ~DrawScope();
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;
  bool ok() const { return surface_ != nullptr; }
  Surface& surface() { return *surface_; }
  const RECT& bounds() const { return bounds_; }

 private:
  DcObj& dc_;
  Surface* surface_ = nullptr;
  RECT bounds_;
};

// Paints `area` (surface coordinates, already clipped or not: it is clipped
// here) with a paint through a ternary raster operation of P and D.
void PaintRegion(DcObj& dc, const Region& area, const Paint& paint,
                 uint8_t rop3);
void PaintRect(DcObj& dc, const RECT& surface_rect, const Paint& paint,
               uint8_t rop3);
// The ternary code that applies a binary (pen) mix mode.
uint8_t Rop2ToRop3(int rop2);
// One row of a ternary raster operation; `src` and `pat` may be null (not
// used by the operation), `mask` limits the pixels written.
void RopRow(uint8_t rop3, uint32_t* dst, const uint32_t* src,
            const uint32_t* pat, uint32_t pat_solid, const uint8_t* mask,
            int n);
uint32_t Rop3Pixel(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d);

// Lines with the DC's pen (surface coordinates, end point excluded).
void PenLine(DcObj& dc, int x0, int y0, int x1, int y1);
void PenPolyline(DcObj& dc, const POINT* surface_pts, int count);

// Fonts (Font.cpp)
std::shared_ptr<FontInstance> DcFont(DcObj& dc);

}  // namespace qs
