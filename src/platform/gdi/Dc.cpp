// Device contexts: creation, the window system's interface, state, origins,
// saved states and clipping.
#include <algorithm>

#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

// Puts the selectable state back to its starting values. The assignment of a fresh DcState comes
// first because it would otherwise wipe the stock objects selected after it. Each selection pairs
// a handle with the object fetched for it, so drawing code can reach the object without another
// lookup. Only st changes: surface, origin, visible region, saved states and flags stay, and a
// caller whose clip may already be cached has to invalidate it.
void DefaultState(DcState& st) {
  Gdi& g = G();
  st = DcState{};
  st.pen = {g.Stock(BLACK_PEN), GetShared<PenObj>(g.Stock(BLACK_PEN), OBJ_PEN)};
  st.brush = {g.Stock(WHITE_BRUSH),
              GetShared<BrushObj>(g.Stock(WHITE_BRUSH), OBJ_BRUSH)};
  st.font = {g.Stock(SYSTEM_FONT),
             GetShared<FontObj>(g.Stock(SYSTEM_FONT), OBJ_FONT)};
  st.bitmap = {g.StockBitmap(),
               GetShared<BitmapObj>(g.StockBitmap(), OBJ_BITMAP)};
}

}  // namespace

// Computes the effective clip in surface coordinates and caches it until InvalidateClip. It is the
// surface bounds, cut by the visible region, then by the clip and meta regions. Whatever changes
// one of these inputs, the target or the origin must invalidate, or callers keep getting the old
// region. The returned reference is to the cache itself, so a later recomputation alters what it
// shows.
const Region& DcObj::Clip() {
  if (clip_valid) return clip_cache;
  Surface* s = Target();
  // With no target the bounds are an empty rectangle, so everything is clipped away.
  clip_cache.Reset(s ? s->Bounds() : RECT{});
  if (!memory && vis) clip_cache.Intersect(*vis);
  if (st.clip || st.meta) {
    Region r;
    if (st.clip && st.meta) {
      r = *st.clip;
      r.Intersect(*st.meta);
    } else {
      r = st.clip ? *st.clip : *st.meta;
    }
    // The clip and meta regions are stored relative to the DC origin, unlike vis, which is already
    // in surface coordinates. With origin (30, 40), a stored left edge of 5 becomes 35.
    r.Offset(origin.x, origin.y);
    clip_cache.Intersect(r);
  }
  clip_valid = true;
  return clip_cache;
}

// ---------------------------------------------------------------- creation

HDC Gdi::CreateSurfaceDc(std::shared_ptr<Surface> surface, POINT origin) {
  auto dc = std::make_shared<DcObj>();
  DefaultState(dc->st);
  dc->surface = std::move(surface);
  dc->origin = origin;
  return ToHandle<HDC>(Add(std::move(dc)));
}

// Memory DCs are refused because their pixels come from the selected bitmap, not from the surface
// field.
bool Gdi::SetDcSurface(HDC hdc, std::shared_ptr<Surface> surface,
                       POINT origin) {
  DcObj* dc = GetDc(hdc);
  if (!dc || dc->memory) return false;
  dc->surface = std::move(surface);
  dc->origin = origin;
  dc->InvalidateClip();
  return true;
}

// A null region removes the limit, leaving the surface bounds; an empty region, by contrast, hides
// everything.
bool Gdi::SetDcVisRgn(HDC hdc, const pixman_region32_t* vis) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return false;
  if (vis)
    dc->vis.emplace(vis);
  else
    dc->vis.reset();
  dc->InvalidateClip();
  return true;
}

// Makes a parked DC usable again with default state and no saved levels. It looks the handle up
// through GetObj, not GetDc, and clears the parked flag itself. ParkDc dropped the surface and
// this does not bring one back, so SetDcSurface has to follow before there is anything to draw on.
bool Gdi::ResetDc(HDC hdc) {
  DcObj* dc = GetObj<DcObj>(hdc, OBJ_DC);
  if (!dc) return false;
  dc->parked = false;
  DefaultState(dc->st);
  dc->saved.clear();
  dc->InvalidateClip();
  return true;
}

// Releases the DC's hold on its surface and visible region while the handle stays in the table.
// The parked flag is set last, once the DC no longer refers to anything it drew on. Origin, state
// and the kept flag are left as they were.
bool Gdi::ParkDc(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  if (!dc || dc->memory) return false;
  dc->surface = nullptr;
  dc->vis.reset();
  dc->InvalidateClip();
  dc->parked = true;
  return true;
}

// A kept DC makes DeleteDC fail until the flag is cleared again.
bool Gdi::KeepDc(HDC hdc, bool keep) {
  DcObj* dc = GetDc(hdc);
  if (!dc || dc->memory) return false;
  dc->kept = keep;
  return true;
}

std::shared_ptr<Surface> Gdi::DcSurface(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return nullptr;
  if (dc->memory)
    return dc->st.bitmap.obj ? dc->st.bitmap.obj->surface : nullptr;
  return dc->surface;
}

POINT Gdi::DcOrigin(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  return dc ? dc->origin : POINT{};
}

// The reference DC is only checked for validity; nothing is copied from it, and null is accepted.
// The new DC draws into whichever bitmap is selected, at first the stock one.
HDC CreateCompatibleDC(HDC ref) {
  Gdi* g = Gdi::Current();
  if (!g) return nullptr;
  if (ref && !GetDc(ref)) return nullptr;
  auto dc = std::make_shared<DcObj>();
  dc->memory = true;
  DefaultState(dc->st);
  return ToHandle<HDC>(g->Add(std::move(dc)));
}

// Only the exact, case-sensitive name "DISPLAY" works, and only if the create_screen_dc hook has
// been set; the other arguments are ignored.
HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  Gdi* g = Gdi::Current();
  if (!g || !driver) return nullptr;
  std::u16string_view d(driver);
  if (d == u"DISPLAY" && g->create_screen_dc) return g->create_screen_dc();
  return nullptr;
}

BOOL DeleteDC(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  if (!dc || dc->kept) return FALSE;
  return G().Remove(hdc) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return 0;
  Surface* s = dc->Target();
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case BITSPIXEL:
      return dc->Mono() ? 1 : 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    // The size is that of the DC's own target, so a memory DC reports its bitmap's size.
    case HORZRES:
      return s ? s->width : 0;
    case VERTRES:
      return s ? s->height : 0;
    case RASTERCAPS:
      return 0x0001 | 0x0008 | 0x0800 | 0x0200;  // bitblt, bitmap64, stretch
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- saved states

int SaveDC(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  // Negative values count back from the newest level. With three saved, -1 gives 3 + 1 - 1 = 3,
  // the latest, and -3 gives 1. Zero, and anything beyond the stack at either end, fails without
  // changing the DC.
  if (saved < 0) saved = n + 1 + saved;
  if (saved < 1 || saved > n) return FALSE;
  dc->st = std::move(dc->saved[saved - 1]);
  // Drops the restored level and every newer one: restoring level 2 of 3 leaves only level 1.
  dc->saved.resize(saved - 1);
  dc->InvalidateClip();
  return TRUE;
}

// ---------------------------------------------------------------- origins

namespace {
// Shared setter for the origin points, picked by member pointer. The old value is written out
// before the change. The cached clip stays valid because clip regions are held in device units and
// do not depend on these origins.
BOOL SetPoint(HDC hdc, POINT DcState::*member, int x, int y, POINT* old,
              bool offset) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->st.*member;
  if (old) *old = p;
  // The sum is made in 64 bits, so adding two large int values cannot overflow before Coord brings
  // it back to a coordinate.
  if (offset)
    p = POINT{Coord(int64_t(p.x) + x), Coord(int64_t(p.y) + y)};
  else
    p = POINT{Coord(x), Coord(y)};
  return TRUE;
}
BOOL GetPoint(HDC hdc, POINT DcState::*member, POINT* out) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->st.*member;
  return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  return SetPoint(dc, &DcState::window_org, x, y, old, false);
}
BOOL GetWindowOrgEx(HDC dc, POINT* out) {
  return GetPoint(dc, &DcState::window_org, out);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old) {
  return SetPoint(dc, &DcState::window_org, dx, dy, old, true);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return SetPoint(dc, &DcState::viewport_org, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  return GetPoint(dc, &DcState::viewport_org, out);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old) {
  return SetPoint(dc, &DcState::viewport_org, dx, dy, old, true);
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  return SetPoint(dc, &DcState::brush_org, x, y, old, false);
}
BOOL GetBrushOrgEx(HDC dc, POINT* out) {
  return GetPoint(dc, &DcState::brush_org, out);
}
BOOL GetCurrentPositionEx(HDC dc, POINT* out) {
  return GetPoint(dc, &DcState::cur_pos, out);
}

// Adds the DC's origin within its surface to the surface's position on screen. A memory DC has no
// screen position, so it reports its plain origin.
BOOL GetDCOrgEx(HDC hdc, POINT* out) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !out) return FALSE;
  Surface* s = dc->Target();
  *out = dc->origin;
  if (!dc->memory && s) {
    out->x += s->screen_origin.x;
    out->y += s->screen_origin.y;
  }
  return TRUE;
}

// Device units here are relative to the DC, without its origin in the surface. A zero or negative
// count succeeds even with null points.
BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  DcObj* dc = GetDc(hdc);
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i)
    points[i] = POINT{dc->Dx(points[i].x), dc->Dy(points[i].y)};
  return TRUE;
}

// The inverse shift of LPtoDP. With window origin 10 and viewport origin 50, device x 60 becomes
// 60 + 10 - 50 = 20.
BOOL DPtoLP(HDC hdc, POINT* points, int count) {
  DcObj* dc = GetDc(hdc);
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x += dc->st.window_org.x - dc->st.viewport_org.x;
    points[i].y += dc->st.window_org.y - dc->st.viewport_org.y;
  }
  return TRUE;
}

int SetMapMode(HDC hdc, int mode) {
  // Only MM_TEXT exists on this platform; the higher layers use no other.
  return GetDc(hdc) && mode == MM_TEXT ? MM_TEXT : 0;
}
int GetMapMode(HDC hdc) { return GetDc(hdc) ? MM_TEXT : 0; }

// ---------------------------------------------------------------- attributes

namespace {
// Stores a value and returns the previous one, or fail for a bad handle. T is deduced from several
// arguments at once, which is why callers cast their failure constants to the field's exact type.
// Range checks belong in the callers, before this runs.
template <typename T>
T SetAttr(HDC hdc, T DcState::*member, T value, T fail) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return fail;
  T old = dc->st.*member;
  dc->st.*member = value;
  return old;
}
template <typename T>
T GetAttr(HDC hdc, T DcState::*member, T fail) {
  DcObj* dc = GetDc(hdc);
  return dc ? dc->st.*member : fail;
}
}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF c) {
  return SetAttr(dc, &DcState::text_color, PlainColor(c), kClrInvalid);
}
COLORREF GetTextColor(HDC dc) {
  return GetAttr(dc, &DcState::text_color, kClrInvalid);
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
  return SetAttr(dc, &DcState::bk_color, PlainColor(c), kClrInvalid);
}
COLORREF GetBkColor(HDC dc) {
  return GetAttr(dc, &DcState::bk_color, kClrInvalid);
}
COLORREF SetDCBrushColor(HDC dc, COLORREF c) {
  return SetAttr(dc, &DcState::dc_brush_color, PlainColor(c), kClrInvalid);
}
COLORREF GetDCBrushColor(HDC dc) {
  return GetAttr(dc, &DcState::dc_brush_color, kClrInvalid);
}
COLORREF SetDCPenColor(HDC dc, COLORREF c) {
  return SetAttr(dc, &DcState::dc_pen_color, PlainColor(c), kClrInvalid);
}
COLORREF GetDCPenColor(HDC dc) {
  return GetAttr(dc, &DcState::dc_pen_color, kClrInvalid);
}
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetAttr(dc, &DcState::bk_mode, mode, 0);
}
int GetBkMode(HDC dc) { return GetAttr(dc, &DcState::bk_mode, 0); }
int SetROP2(HDC dc, int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return SetAttr(dc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC dc) { return GetAttr(dc, &DcState::rop2, 0); }
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return SetAttr(dc, &DcState::stretch_mode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return GetAttr(dc, &DcState::stretch_mode, 0); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return SetAttr(dc, &DcState::poly_fill, mode, 0);
}
int GetPolyFillMode(HDC dc) { return GetAttr(dc, &DcState::poly_fill, 0); }
UINT SetTextAlign(HDC dc, UINT align) {
  return SetAttr(dc, &DcState::text_align, align, UINT(0xFFFFFFFF));
}
UINT GetTextAlign(HDC dc) {
  return GetAttr(dc, &DcState::text_align, UINT(0xFFFFFFFF));
}
// Zero is an ordinary spacing, so failure is reported as INT32_MIN instead.
int SetTextCharacterExtra(HDC dc, int extra) {
  return SetAttr(dc, &DcState::char_extra, extra, int(INT32_MIN));
}
int GetTextCharacterExtra(HDC dc) {
  return GetAttr(dc, &DcState::char_extra, int(INT32_MIN));
}

// ---------------------------------------------------------------- clipping

namespace {

// The region that clipping calls start from: the clip region, or the whole
// device when there is none.
Region CurrentClipOrDevice(DcObj& dc) {
  if (dc.st.clip) return *dc.st.clip;
  Surface* s = dc.Target();
  // The rectangle is shifted into origin-relative units to match st.clip. A 200 by 100 surface
  // with origin (30, 40) gives (-30, -40, 170, 60). Neither the visible nor the meta region is
  // applied, since Clip() adds them later.
  RECT all = s ? RECT{-dc.origin.x, -dc.origin.y, s->width - dc.origin.x,
                      s->height - dc.origin.y}
               : RECT{};
  return Region(all);
}

// Clipping calls report the shape of the effective clip, not of the region they just stored, and
// this forces the recomputation at once.
int ResultComplexity(DcObj& dc) { return dc.Clip().Complexity(); }

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return ERROR;
  if (!rgn) {
    // A null region means "no clip region" and makes sense only for a copy; other modes fail and
    // leave the clip alone.
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    dc->InvalidateClip();
    return ResultComplexity(*dc);
  }
  auto* r = GetObj<RegionObj>(rgn, OBJ_REGION);
  if (!r) return ERROR;
  // The region is in device units; the DC keeps its own copy.
  Region src = r->rgn;
  Region cur = CurrentClipOrDevice(*dc);
  switch (mode) {
    case RGN_COPY:
      cur = src;
      break;
    case RGN_AND:
      cur.Intersect(src);
      break;
    case RGN_OR:
      cur.Union(src);
      break;
    case RGN_DIFF:
      cur.Subtract(src);
      break;
    // Symmetric difference: what is only in the current clip, joined with what is only in the
    // source. cur must stay unchanged until both halves have been taken.
    case RGN_XOR: {
      Region a = cur, b = src;
      a.Subtract(src);
      b.Subtract(cur);
      a.Union(b);
      cur = a;
      break;
    }
    default:
      // Returning before the store below keeps the old clip intact for an unknown mode.
      return ERROR;
  }
  dc->st.clip = std::move(cur);
  dc->InvalidateClip();
  return ResultComplexity(*dc);
}

int SelectClipRgn(HDC dc, HRGN rgn) {
  return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return ERROR;
  Region cur = CurrentClipOrDevice(*dc);
  // Corners go from logical to device units without the origin, because Clip() adds the origin
  // later; using surface coordinates here would shift the clip twice.
  cur.IntersectRect(RECT{dc->Dx(l), dc->Dy(t), dc->Dx(r), dc->Dy(b)});
  dc->st.clip = std::move(cur);
  dc->InvalidateClip();
  return ResultComplexity(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return ERROR;
  Region cur = CurrentClipOrDevice(*dc);
  cur.Subtract(Region(RECT{dc->Dx(l), dc->Dy(t), dc->Dx(r), dc->Dy(b)}));
  dc->st.clip = std::move(cur);
  dc->InvalidateClip();
  return ResultComplexity(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return ERROR;
  // Without a clip region there is nothing to move, and the call still reports the current
  // complexity.
  if (dc->st.clip) dc->st.clip->Offset(dx, dy);
  dc->InvalidateClip();
  return ResultComplexity(*dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return ERROR;
  const Region& c = dc->Clip();
  RECT b = c.Box();
  // Distance from logical to surface coordinates, subtracted to go back. With origin 30, viewport
  // 0 and window 5 it is 25, so a surface edge at 40 is reported as 15.
  int dx = dc->origin.x + dc->st.viewport_org.x - dc->st.window_org.x;
  int dy = dc->origin.y + dc->st.viewport_org.y - dc->st.window_org.y;
  if (EmptyRc(b)) {
    *rect = RECT{};
  } else {
    *rect = RECT{b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
  }
  return c.Complexity();
}

// Returns 1 after copying the clip, 0 when there is none, leaving rgn untouched, and -1 for a bad
// handle.
int GetClipRgn(HDC hdc, HRGN rgn) {
  DcObj* dc = GetDc(hdc);
  auto* r = GetObj<RegionObj>(rgn, OBJ_REGION);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

int GetMetaRgn(HDC hdc, HRGN rgn) {
  DcObj* dc = GetDc(hdc);
  auto* r = GetObj<RegionObj>(rgn, OBJ_REGION);
  if (!dc || !r) return 0;
  if (!dc->st.meta) return 0;
  r->rgn = *dc->st.meta;
  return 1;
}

// Folds the clip region into the meta region and clears it. The effective clip stays the same, but
// later clip calls start from the whole device again and still cannot reach outside the meta
// region.
int SetMetaRgn(HDC hdc) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return ERROR;
  if (dc->st.clip) {
    if (dc->st.meta)
      dc->st.meta->Intersect(*dc->st.clip);
    else
      dc->st.meta = *dc->st.clip;
    dc->st.clip.reset();
  }
  dc->InvalidateClip();
  return ResultComplexity(*dc);
}

int GetRandomRgn(HDC hdc, HRGN rgn, INT which) {
  DcObj* dc = GetDc(hdc);
  auto* r = GetObj<RegionObj>(rgn, OBJ_REGION);
  if (!dc || !r) return -1;
  // The visible part of the surface without the clip or meta region. For a window system DC it is
  // moved into screen coordinates; a memory DC keeps bitmap coordinates.
  if (which == SYSRGN) {
    Surface* s = dc->Target();
    if (!s) return 0;
    Region v(s->Bounds());
    if (!dc->memory && dc->vis) v.Intersect(*dc->vis);
    if (!dc->memory) v.Offset(s->screen_origin.x, s->screen_origin.y);
    r->rgn = v;
    return 1;
  }
  if (which == 1) return GetClipRgn(hdc, rgn);
  if (which == 2) return GetMetaRgn(hdc, rgn);
  if (which == 3) {  // APIRGN: clip ∩ meta
    if (!dc->st.clip && !dc->st.meta) return 0;
    Region a = dc->st.clip ? *dc->st.clip : *dc->st.meta;
    if (dc->st.clip && dc->st.meta) a.Intersect(*dc->st.meta);
    r->rgn = a;
    return 1;
  }
  return -1;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT s = dc->ToSurface(*rect);
  // Corners given in reverse order are swapped, since an inverted box would otherwise count as
  // empty.
  if (s.left > s.right) std::swap(s.left, s.right);
  if (s.top > s.bottom) std::swap(s.top, s.bottom);
  if (EmptyRc(s)) return FALSE;
  pixman_box32_t box{s.left, s.top, s.right, s.bottom};
  // Partial overlap counts as visible; only a box wholly outside the clip gives FALSE.
  return pixman_region32_contains_rectangle(
             const_cast<pixman_region32_t*>(dc->Clip().get()), &box) !=
                 PIXMAN_REGION_OUT
             ? TRUE
             : FALSE;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  // The point is converted to surface coordinates, the space Clip() works in.
  return dc->Clip().Contains(dc->Sx(x), dc->Sy(y)) ? TRUE : FALSE;
}

}  // namespace qs
