// Painting: update regions, invalidation and validation, WM_PAINT with
// BeginPaint/EndPaint, window DCs clipped to visible regions, the screen DC,
// window scrolling, presenting drawn pixels.
#include <algorithm>
#include <cstring>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// A window whose painting is off: WM_SETREDRAW FALSE on it or an ancestor,
// or inside the window locked by LockWindowUpdate.
bool PaintingOff(const Window* w) {
  WindowSystem& p = P();
  // A lock set on a window that has since gone matches nothing, because a is never null inside the
  // loop.
  Window* locked = p.Get(p.locked_window);
  for (const Window* a = w; a; a = a->parent) {
    if (a->redraw_off || a == locked) return true;
  }
  return false;
}

// Client rectangle relative to the window's own top-left corner. Update regions are kept in these
// window coordinates, so they can hold frame and client parts together. A client starting at 108
// in a window starting at 100 gets left 8.
RECT ClientInWindow(const Window* w) {
  RECT c = w->client;
  OffsetRect(&c, -w->rect.left, -w->rect.top);
  return c;
}

RECT WholeWindow(const Window* w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Window coordinates -> client coordinates and back.
POINT ClientOffset(const Window* w) {
  return POINT{w->client.left - w->rect.left, w->client.top - w->rect.top};
}

// Returns an independent copy that the caller may shift and clip without touching the handle's
// region. A handle that RegionOf doesn't know gives an empty region.
Rgn RegionFromHandle(HRGN rgn) {
  Rgn r;
  if (pixman_region32_t* src = P().gdi().RegionOf(rgn)) {
    pixman_region32_copy(r.get(), src);
  }
  return r;
}

HRGN HandleFromRegion(const Rgn& r) { return P().gdi().NewRegion(r.get()); }

// Asks the window to paint its frame for the pending update region, then trims that region to the
// client area. The region travels in screen coordinates, and the value 1 stands for the whole
// frame when there is no region to name.
void SendNcPaint(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  Rgn frame = w->update;
  frame.Intersect(WholeWindow(w));
  RECT wr = WindowRectScreen(w);
  frame.Offset(wr.left, wr.top);
  HRGN rgn =
      frame.Empty() ? reinterpret_cast<HRGN>(1) : HandleFromRegion(frame);
  Send(w, WM_NCPAINT, WPARAM(rgn), 0);
  // The temporary region is deleted only after Send returns, because the handler reads it during
  // the message. The value 1 is no real handle and must not be deleted.
  if (rgn != reinterpret_cast<HRGN>(1)) DeleteObject(rgn);
  // The handler may have destroyed the window, so it is looked up again by handle before its state
  // is touched.
  if (Window* again = p.Get(h)) {
    // The frame part of the update region is painted now.
    RECT c = ClientInWindow(again);
    Rgn keep = again->update;
    keep.Intersect(c);
    again->update = keep;
  }
}

// Paints the frame and background that are due but leaves the client update region in place, so
// WM_PAINT still follows. Since the erase flag is used up here, a later BeginPaint doesn't erase
// the same background again.
void EraseNow(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  if (w->ncpaint) {
    // The flag is cleared before sending, so an invalidation made by the handler can set it
    // afresh.
    w->ncpaint = false;
    SendNcPaint(w);
    if (!p.Get(h)) return;
  }
  if (w->erase) {
    w->erase = false;
    Rgn clip = w->update;
    POINT co = ClientOffset(w);
    // The update region is in window coordinates while a client DC expects its clip in client
    // coordinates.
    clip.Offset(-co.x, -co.y);
    HDC dc = MakeWindowDc(w, true, DCX_USESTYLE, &clip);
    Send(w, WM_ERASEBKGND, WPARAM(dc), 0);
    ReleaseDC(h, dc);
  }
}

}  // namespace

namespace user_internal {

// Any one of the three marks is enough: a pending region, a frame request or an internal paint
// request. While painting is off they stay stored, but the window doesn't count as needing paint.
bool NeedsPaint(const Window* w) {
  if (w->update.Empty() && !w->ncpaint && !w->internal_paint) return false;
  return !PaintingOff(w);
}

// Adds rgn to, or removes it from, the window's pending update region, then does the same in the
// child windows it reaches. rgn is in window coordinates of w. Hidden windows, or those with a
// hidden ancestor, keep their state unchanged.
void Invalidate(Window* w, const Rgn& rgn, UINT flags) {
  if (!IsVisibleChain(w)) return;
  if ((flags & RDW_INVALIDATE) && PaintingOff(w)) {
    // Redrawing is off: invalidations are dropped, except inside a locked
    // window, which collects them for the unlock.
    WindowSystem& p = P();
    bool locked_only = false;
    for (const Window* a = w; a; a = a->parent) {
      if (a->redraw_off) {
        // A redraw_off anywhere up the chain outweighs the lock. If w lies in the locked window
        // but one of its ancestors has redrawing off, the invalidation is still dropped.
        locked_only = false;
        break;
      }
      if (a->hwnd == p.locked_window) locked_only = true;
    }
    if (!locked_only) return;
  }
  RECT whole = WholeWindow(w);
  RECT client = ClientInWindow(w);
  if (flags & RDW_INVALIDATE) {
    Rgn r = rgn;
    // Without RDW_FRAME the region stops at the client edge, so a plain InvalidateRect cannot
    // cause a frame paint.
    r.Intersect((flags & RDW_FRAME) ? whole : client);
    if (!r.Empty()) {
      w->update.Union(r);
      // Whatever remains after cutting out the client area lies on the frame, and only then is a
      // frame paint due.
      Rgn outside = r;
      outside.Subtract(client);
      if (!outside.Empty()) w->ncpaint = true;
      if (flags & RDW_ERASE) w->erase = true;
    }
    if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
  } else if (flags & RDW_VALIDATE) {
    Rgn r = rgn;
    if (!(flags & RDW_FRAME)) r.Intersect(client);
    w->update.Subtract(r);
    // The frame request ends only when no frame part is left in the update region. In the same
    // way, the erase request lasts until the whole region is empty.
    Rgn frame = w->update;
    frame.Subtract(client);
    if (frame.Empty()) w->ncpaint = false;
    if (w->update.Empty()) w->erase = false;
    if (flags & RDW_NOFRAME) w->ncpaint = false;
  }
  if (flags & RDW_NOERASE) w->erase = false;
  if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither flag the window's style decides: a
  // WS_CLIPCHILDREN parent doesn't draw under its children, so they are left alone.
  bool children = (flags & RDW_ALLCHILDREN) ||
                  (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children || w->children.empty()) return;
  POINT co = ClientOffset(w);
  Rgn in_client = rgn;
  in_client.Intersect(client);
  if (in_client.Empty()) return;
  in_client.Offset(-co.x, -co.y);
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (!in_client.Intersects(c->rect)) continue;
    Rgn cr = in_client;
    // Child rectangles are relative to the parent's client area, so subtracting the child's corner
    // gives its own window coordinates. A span of 25 to 40 over a child at left 20 becomes 5 to
    // 20.
    cr.Offset(-c->rect.left, -c->rect.top);
    // RDW_FRAME is added because the parent's region may cover the child's frame as well as its
    // client area.
    Invalidate(c, cr, flags | RDW_FRAME);
  }
}

// Sends WM_PAINT directly, first to the window and then down the tree, so parents paint before the
// children that lie on them. Children are visited even when the parent itself had nothing to
// paint.
void PaintNow(Window* w, bool children) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  if (NeedsPaint(w)) {
    Send(w, WM_PAINT, 0, 0);
    if (!p.Get(h)) return;
    // A handler that doesn't call BeginPaint leaves the frame request standing, so it is ended
    // here.
    w->ncpaint = false;
  }
  if (!children) return;
  // Handles are collected before any child paints, because a paint handler may destroy or reorder
  // windows and invalidate the child list. The list runs front to back, so walking it in reverse
  // paints the rearmost child first.
  std::vector<HWND> kids;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    if ((*it)->style & WS_VISIBLE) kids.push_back((*it)->hwnd);
  }
  for (HWND k : kids) {
    if (Window* c = p.Get(k)) PaintNow(c, true);
  }
}

// Position of the window's or its client area's corner in the surface of its top-level window,
// which all windows below that one share. With the top-level window at 100 and the client area at
// 130 on the screen, x is 30.
POINT SurfaceOffset(const Window* w, bool client) {
  const Window* top = TopLevelOf(const_cast<Window*>(w));
  RECT r = client ? ClientRectScreen(w) : WindowRectScreen(w);
  return POINT{r.left - top->rect.left, r.top - top->rect.top};
}

// Computes where w can be seen, in coordinates of the top-level surface. It starts from the window
// or client rectangle, cuts it to the window's own region, then optionally removes children, and
// last walks up the parents. A hidden chain gives an empty region.
Rgn VisibleRegion(Window* w, bool client, bool clip_children,
                  bool clip_siblings) {
  Rgn vis;
  if (!IsVisibleChain(w)) return vis;
  Window* top = TopLevelOf(w);
  POINT org = SurfaceOffset(w, false);
  RECT area = client ? ClientInWindow(w) : WholeWindow(w);
  OffsetRect(&area, org.x, org.y);
  vis.Set(area);
  if (w->window_rgn) {
    Rgn wr = *w->window_rgn;
    wr.Offset(org.x, org.y);
    vis.Intersect(wr);
  }
  auto window_shape = [](Window* x) {
    POINT o = SurfaceOffset(x, false);
    Rgn s;
    if (x->window_rgn) {
      s = *x->window_rgn;
      s.Offset(o.x, o.y);
    } else {
      RECT r = WholeWindow(x);
      OffsetRect(&r, o.x, o.y);
      s.Set(r);
    }
    return s;
  };
  if (clip_children) {
    for (Window* c : w->children) {
      if (c->style & WS_VISIBLE) vis.Subtract(window_shape(c));
    }
  }
  // The walk stops at the top-level window. Other top-level windows are not subtracted, since each
  // draws into a surface of its own and overlaps are settled when the surfaces are put together.
  for (Window* a = w; a != top && a->parent; a = a->parent) {
    Window* parent = a->parent;
    POINT po = SurfaceOffset(parent, true);
    RECT pc = ClientInWindow(parent);
    // ClientInWindow already holds the client's inset from the window corner, so the inset is
    // taken off the client origin first. With a client origin of 50 and an inset of 4, the left
    // edge is 4 + 50 - 4 = 50; otherwise the inset would count twice.
    OffsetRect(&pc, po.x - (parent->client.left - parent->rect.left),
               po.y - (parent->client.top - parent->rect.top));
    vis.Intersect(pc);
    if (parent->window_rgn) {
      Rgn pr = *parent->window_rgn;
      POINT o = SurfaceOffset(parent, false);
      pr.Offset(o.x, o.y);
      vis.Intersect(pr);
    }
    // For w itself the caller can ask for sibling clipping; for its ancestors only their own style
    // counts.
    if ((a->style & WS_CLIPSIBLINGS) || (a == w && clip_siblings)) {
      for (Window* s : parent->children) {
        // Siblings in front of a come earlier in the list. Those after it lie behind and cover
        // nothing of it, so the loop ends at a.
        if (s == a) break;
        if (s->style & WS_VISIBLE) vis.Subtract(window_shape(s));
      }
    }
  }
  return vis;
}

namespace {

using DcKind = DcTable::WindowDcInfo::Kind;

// The DC owns this region, so dropping it also deletes the handle. The null makes a second call
// harmless.
void DropDcRegion(DcTable::WindowDcInfo& info) {
  if (info.region) DeleteObject(info.region);
  info.region = nullptr;
}

// A cache DC to hand out: a released one (reset to a fresh DC's state) or a
// new one.
HDC CacheDc(const std::shared_ptr<Surface>& surface, POINT origin) {
  WindowSystem& p = P();
  while (!p.dcs.free_dcs.empty()) {
    HDC dc = p.dcs.free_dcs.back();
    p.dcs.free_dcs.pop_back();
    // A released DC that can no longer be reset loses its entry, and the next one is tried before
    // a new DC is created.
    if (p.gdi().ResetDc(dc)) return dc;
    p.dcs.dc_info.erase(dc);
  }
  HDC dc = p.gdi().CreateSurfaceDc(surface, origin);
  if (dc) p.dcs.dc_info[dc] = {};
  return dc;
}

// Puts a cache DC back: it draws nowhere until handed out again.
void RecycleDc(HDC dc) {
  WindowSystem& p = P();
  auto it = p.dcs.dc_info.find(dc);
  if (it == p.dcs.dc_info.end()) return;
  DropDcRegion(it->second);
  if (!p.gdi().ParkDc(dc)) {
    // Deleted behind the cache's back.
    p.dcs.dc_info.erase(it);
    return;
  }
  p.dcs.free_dcs.push_back(dc);
}

}  // namespace

// Finds or creates a DC for w and aims it at the top-level surface with the right origin and
// visible region. clip is relative to the DC's origin, in client coordinates for a client DC, and
// is only read. region is a handle the DC keeps and deletes when it is recycled, reused or
// destroyed.
HDC MakeWindowDc(Window* w, bool client, DWORD flags, const Rgn* clip,
                 HRGN region) {
  WindowSystem& p = P();
  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  bool clip_children = (flags & DCX_CLIPCHILDREN) ||
                       ((flags & DCX_USESTYLE) && (w->style & WS_CLIPCHILDREN));
  bool clip_siblings = (flags & DCX_CLIPSIBLINGS) ||
                       ((flags & DCX_USESTYLE) && (w->style & WS_CLIPSIBLINGS));
  POINT origin = SurfaceOffset(w, client);
  Rgn vis;
  bool parent_dc = client && (w->cls->style & CS_PARENTDC) &&
                   (w->style & WS_CHILD) && w->parent &&
                   w->parent != p.desktop() && IsVisibleChain(w);
  if (parent_dc) {
    // Clipped to the parent's client area, not to the child: the child may
    // draw on its parent.
    vis = VisibleRegion(w->parent, true, false,
                        w->parent->style & WS_CLIPSIBLINGS);
  } else {
    vis = VisibleRegion(w, client, clip_children, clip_siblings);
  }
  if (clip) {
    Rgn c = *clip;
    c.Offset(origin.x, origin.y);
    vis.Intersect(c);
  }
  // Inside a locked window the DC gets an empty visible region, so drawing calls succeed but show
  // nothing. DCX_LOCKWINDOWUPDATE lets the caller draw there despite the lock.
  if (!(flags & DCX_LOCKWINDOWUPDATE)) {
    Window* locked = p.Get(p.locked_window);
    if (locked && IsDescendant(locked, w)) vis.Clear();
  }
  // A window whose redrawing is off (WM_SETREDRAW FALSE on it or an
  // ancestor) shows nothing drawn on it, as a hidden window would.
  for (const Window* a = w; a; a = a->parent) {
    if (a->redraw_off) vis.Clear();
  }
  // Own and class DCs keep their attributes from one use to the next.
  HDC dc = nullptr;
  DcKind kind = DcKind::kCache;
  if (client && !(flags & DCX_CACHE)) {
    if (w->cls->style & CS_OWNDC) {
      kind = DcKind::kOwn;
      dc = w->own_dc;
    } else if (w->cls->style & CS_CLASSDC) {
      kind = DcKind::kClass;
      dc = w->cls->class_dc;
    }
    // An own or class DC is created on first use and then stored in the window or class. KeepDc
    // marks it as lasting; the mark is lifted again just before the DC is finally deleted.
    if (kind != DcKind::kCache && !dc) {
      dc = p.gdi().CreateSurfaceDc(top->surface, origin);
      if (!dc) return nullptr;
      p.gdi().KeepDc(dc, true);
      p.dcs.dc_info[dc].kind = kind;
      (kind == DcKind::kOwn ? w->own_dc : w->cls->class_dc) = dc;
    }
  }
  if (!dc) dc = CacheDc(top->surface, origin);
  if (!dc) {
    if (region) DeleteObject(region);
    return nullptr;
  }
  DcTable::WindowDcInfo& info = p.dcs.dc_info[dc];
  // Own and class DCs don't pass through RecycleDc between uses, so the region from the last use
  // is dropped here. A cache DC lost its region when it was put back.
  if (kind != DcKind::kCache) DropDcRegion(info);
  info.region = region;
  // Surface, origin and visible region are set on every call, for reused DCs too, because the
  // window may have moved, been resized or been covered since the last use.
  p.gdi().SetDcSurface(dc, top->surface, origin);
  p.gdi().SetDcVisRgn(dc, vis.get());
  // This entry is what ReleaseDC, WindowFromDC and ReleaseWindowDcs go by. For a class DC it names
  // the window that asked last.
  p.dcs.window_dcs[dc] = w->hwnd;
  return dc;
}

// Takes back the DCs still recorded for a window. Cache DCs return to the free list, a class DC is
// only detached from the surface, and an own DC is deleted in the last block together with its
// entry.
void ReleaseWindowDcs(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  for (auto it = p.dcs.window_dcs.begin(); it != p.dcs.window_dcs.end();) {
    if (it->second != h) {
      ++it;
      continue;
    }
    HDC dc = it->first;
    // The entry is erased before the DC is handled, which gives the next iterator at once.
    // RecycleDc touches only the other DC tables, so that iterator stays valid.
    it = p.dcs.window_dcs.erase(it);
    auto info = p.dcs.dc_info.find(dc);
    if (info == p.dcs.dc_info.end()) {
      DeleteDC(dc);
    } else if (info->second.kind == DcKind::kCache) {
      RecycleDc(dc);
    } else if (info->second.kind == DcKind::kClass) {
      // The class keeps its DC for its other windows.
      DropDcRegion(info->second);
      p.gdi().SetDcSurface(dc, nullptr, POINT{});
    }
  }
  if (w->own_dc) {
    auto info = p.dcs.dc_info.find(w->own_dc);
    if (info != p.dcs.dc_info.end()) {
      DropDcRegion(info->second);
      p.dcs.dc_info.erase(info);
    }
    p.gdi().KeepDc(w->own_dc, false);
    DeleteDC(w->own_dc);
    w->own_dc = nullptr;
  }
}

// Ends the DC shared by the windows of a class. Its entries leave both tables before the handle is
// deleted, so no lookup can find a dead DC.
void DeleteClassDc(WndClass& c) {
  if (!c.class_dc) return;
  WindowSystem& p = P();
  auto info = p.dcs.dc_info.find(c.class_dc);
  if (info != p.dcs.dc_info.end()) {
    DropDcRegion(info->second);
    p.dcs.dc_info.erase(info);
  }
  p.dcs.window_dcs.erase(c.class_dc);
  p.gdi().KeepDc(c.class_dc, false);
  DeleteDC(c.class_dc);
  c.class_dc = nullptr;
}

// Hands the changed parts of a top-level surface to the backend and then clears the damage, so the
// same pixels are not sent twice. No surface or no damage means no work.
void Present(Window* top) {
  if (!top->surface) return;
  if (IsRectEmpty(&top->surface->damage)) return;
  P().backend().PresentRects(top->hwnd, *top->surface,
                             top->surface->DamageRects());
  top->surface->ResetDamage();
}

void PresentAll() {
  WindowSystem& p = P();
  for (Window* t : p.desktop()->children) {
    if (t->surface && !IsRectEmpty(&t->surface->damage)) Present(t);
  }
}

}  // namespace user_internal

// ---------------------------------------------------------------- invalidation

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags) {
  WindowSystem& p = P();
  // A null handle means the desktop window.
  Window* w = hwnd ? p.Get(hwnd) : p.desktop();
  if (!w) return FALSE;
  Rgn area;
  POINT co = ClientOffset(w);
  if (rgn) {
    area = RegionFromHandle(rgn);
    // Callers give client coordinates, but Invalidate works in window coordinates. With a client
    // inset of (8, 30), the rectangle 0,0,10,10 becomes 8,30,18,40.
    area.Offset(co.x, co.y);
  } else if (r) {
    RECT rc = *r;
    OffsetRect(&rc, co.x, co.y);
    area.Set(rc);
  } else {
    area.Set((flags & RDW_FRAME) ? WholeWindow(w) : ClientInWindow(w));
  }
  // INVALIDATE and VALIDATE together: invalidation wins.
  UINT f = flags;
  if (f & RDW_INVALIDATE) f &= ~RDW_VALIDATE;
  if (f & (RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOINTERNALPAINT |
           RDW_INTERNALPAINT)) {
    Invalidate(w, area, f);
  }
  // A full paint includes any erasing that is due, so RDW_ERASENOW matters only without
  // RDW_UPDATENOW.
  if (flags & RDW_UPDATENOW) {
    PaintNow(w, !(flags & RDW_NOCHILDREN));
  } else if (flags & RDW_ERASENOW) {
    EraseNow(w);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  return RedrawWindow(hwnd, r, nullptr,
                      RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  // A null region stands for the whole client area.
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  return RedrawWindow(hwnd, nullptr, rgn,
                      RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
  // RDW_NOCHILDREN keeps the pending regions of child windows, which must still paint their own
  // content.
  return RedrawWindow(hwnd, r, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = P().Get(hwnd);
  if (!w) return FALSE;
  PaintNow(w, true);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return FALSE;
  // The region is copied before EraseNow sends messages, so the answer is the area that was
  // pending on entry. Frame parts are cut away, and an empty box is returned unshifted.
  Rgn u = w->update;
  u.Intersect(ClientInWindow(w));
  if (erase && w->erase && !u.Empty()) EraseNow(w);
  if (r) {
    RECT b = u.Box();
    POINT co = ClientOffset(w);
    if (!IsRectEmpty(&b)) OffsetRect(&b, -co.x, -co.y);
    *r = b;
  }
  return !u.Empty();
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  // The caller must pass an existing region; its contents are replaced. An unknown window or
  // region returns ERROR and changes nothing.
  pixman_region32_t* dst = p.gdi().RegionOf(rgn);
  if (!w || !dst) return ERROR;
  Rgn u = w->update;
  u.Intersect(ClientInWindow(w));
  if (erase && w->erase && !u.Empty()) EraseNow(w);
  POINT co = ClientOffset(w);
  u.Offset(-co.x, -co.y);
  pixman_region32_copy(dst, u.get());
  return u.Kind();
}

// ---------------------------------------------------------------- WM_PAINT

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || !ps) return nullptr;
  // The caret would otherwise be painted over or mixed into the new pixels. EndPaint shows it
  // again, so the two calls must be paired.
  HideCaret(hwnd);
  if (w->ncpaint) {
    w->ncpaint = false;
    // The frame is painted first because SendNcPaint reads the update region, which is emptied
    // below. Its handler may destroy the window, hence the lookup afterwards.
    SendNcPaint(w);
    if (!p.Get(hwnd)) return nullptr;
  }
  RECT client = ClientInWindow(w);
  Rgn paint = w->update;
  paint.Intersect(client);
  POINT co = ClientOffset(w);
  paint.Offset(-co.x, -co.y);
  // Everything is valid from here; what is invalidated while painting stays
  // for the next WM_PAINT.
  w->update.Clear();
  // The erase request is saved and cleared before WM_ERASEBKGND is sent, so a new request made in
  // the handler survives for the next paint.
  bool erase = w->erase;
  w->erase = false;
  w->internal_paint = false;
  HDC dc = MakeWindowDc(w, true, DCX_USESTYLE, &paint);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = paint.Box();
  ps->fErase = FALSE;
  if (erase) {
    // A zero answer means that the handler did not erase, and fErase then tells the caller to do
    // it. The message uses the paint DC, so erasing is limited to the update region.
    ps->fErase = !Send(w, WM_ERASEBKGND, WPARAM(dc), 0);
  }
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  ShowCaret(hwnd);
  return TRUE;
}

// ---------------------------------------------------------------- DCs

namespace {

// Composes the desktop colour and every visible top-level window, bottom up
// and cut to its window region, into `dst` (screen-sized) within `area`.
void ComposeWindows(Surface& dst, const RECT& area) {
  WindowSystem& p = P();
  COLORREF bg = GetSysColor(COLOR_BACKGROUND);
  // COLORREF keeps red in its low byte, while surface pixels keep blue there, so the channels are
  // swapped. RGB(1, 2, 3) becomes 0x010203.
  uint32_t px = uint32_t(GetBValue(bg)) | uint32_t(GetGValue(bg)) << 8 |
                uint32_t(GetRValue(bg)) << 16;
  for (int y = area.top; y < area.bottom; ++y) {
    std::fill_n(dst.Row(y) + area.left, area.right - area.left, px);
  }
  auto& tops = p.desktop()->children;
  // The front window comes first in the list, so going backwards lets front windows overwrite
  // those behind them.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* t = *it;
    if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE) || !t->surface)
      continue;
    Rgn shape(WholeWindow(t));
    if (t->window_rgn) shape.Intersect(*t->window_rgn);
    shape.Offset(t->rect.left, t->rect.top);
    shape.Intersect(area);
    int n = 0;
    // Copying the region box by box respects window shapes. Clipping to area keeps the writes
    // inside it, so area must lie within dst.
    pixman_box32_t* b = pixman_region32_rectangles(shape.get(), &n);
    for (int i = 0; i < n; ++i) {
      for (int y = b[i].y1; y < b[i].y2; ++y) {
        std::memcpy(dst.Row(y) + b[i].x1,
                    t->surface->Row(y - t->rect.top) + (b[i].x1 - t->rect.left),
                    size_t(b[i].x2 - b[i].x1) * 4);
      }
    }
  }
}

// Builds a screen-sized picture of the windows plus what was drawn on the screen earlier, and
// returns a DC on it. If the screen size changes, both surfaces are made anew and the old overlay
// is discarded.
HDC ScreenDc() {
  WindowSystem& p = P();
  SIZE s = p.backend().ScreenSize();
  if (!p.dcs.screen_surface || p.dcs.screen_surface->width != s.cx ||
      p.dcs.screen_surface->height != s.cy) {
    p.dcs.screen_surface = Surface::Create(s.cx, s.cy);
    p.dcs.screen_overlay = Surface::Create(s.cx, s.cy);
    p.dcs.overlay_mask.Clear();
  }
  Surface& scr = *p.dcs.screen_surface;
  ComposeWindows(scr, RECT{0, 0, s.cx, s.cy});
  // What was drawn on the screen before lies above the windows.
  int n = 0;
  pixman_box32_t* b = pixman_region32_rectangles(p.dcs.overlay_mask.get(), &n);
  for (int i = 0; i < n; ++i) {
    for (int y = b[i].y1; y < b[i].y2; ++y) {
      std::memcpy(scr.Row(y) + b[i].x1, p.dcs.screen_overlay->Row(y) + b[i].x1,
                  size_t(b[i].x2 - b[i].x1) * 4);
    }
  }
  // Composing is not drawing by the caller. With the damage cleared here, UpdateOverlay later sees
  // only what was drawn through the DC.
  scr.ResetDamage();
  HDC dc = p.gdi().CreateSurfaceDc(p.dcs.screen_surface, POINT{0, 0});
  // A null owner marks a screen DC. It has no dc_info entry, so ReleaseDC deletes it instead of
  // recycling it.
  if (dc) p.dcs.window_dcs[dc] = nullptr;
  return dc;
}

// After drawing on the screen DC: the pixels that differ from the windows
// beneath become the overlay; those equal to them (a drag image taken away
// by writing the saved background back) leave it.
void UpdateOverlay() {
  WindowSystem& p = P();
  Surface& scr = *p.dcs.screen_surface;
  RECT d = scr.damage;
  if (IsRectEmpty(&d)) return;
  scr.ResetDamage();
  auto under = Surface::Create(scr.width, scr.height);
  ComposeWindows(*under, d);
  // The damaged rectangle leaves the mask first, and only differing pixels are put back. Pixels
  // restored to the window content thus drop out of the overlay.
  p.dcs.overlay_mask.Subtract(d);
  for (int y = d.top; y < d.bottom; ++y) {
    const uint32_t* drawn = scr.Row(y);
    const uint32_t* below = under->Row(y);
    uint32_t* keep = p.dcs.screen_overlay->Row(y);
    int x = d.left;
    while (x < d.right) {
      // Only the three colour bytes are compared, since a differing top byte makes no visible
      // change.
      if (((drawn[x] ^ below[x]) & 0xFFFFFF) == 0) {
        ++x;
        continue;
      }
      int start = x;
      while (x < d.right && ((drawn[x] ^ below[x]) & 0xFFFFFF) != 0) {
        keep[x] = drawn[x];
        ++x;
      }
      // Each run of differing pixels is added as a rectangle one row high. If x 5 to 7 differ in
      // row y, the run is 5,y,8,y+1, because the right edge is exclusive.
      p.dcs.overlay_mask.Union(RECT{start, y, x, y + 1});
    }
  }
  int n = 0;
  pixman_box32_t* b = pixman_region32_rectangles(p.dcs.overlay_mask.get(), &n);
  std::vector<RECT> rects;
  rects.reserve(size_t(n));
  for (int i = 0; i < n; ++i)
    rects.push_back(RECT{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  p.backend().ShowOverlay(*p.dcs.screen_overlay, rects);
}

}  // namespace

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  WindowSystem& p = P();
  if (!hwnd || hwnd == p.desktop()->hwnd) return ScreenDc();
  Window* w = p.Get(hwnd);
  if (!w) return nullptr;
  // Turns the DCX flags and an optional region into an extra clip in the DC's own coordinates,
  // then leaves the rest to MakeWindowDc.
  bool client = !(flags & DCX_WINDOW);
  std::optional<Rgn> extra;
  POINT origin_screen;
  {
    RECT r = client ? ClientRectScreen(w) : WindowRectScreen(w);
    origin_screen = POINT{r.left, r.top};
  }
  // The value 1 stands for the whole window, so it adds no clip and is never taken over as a
  // handle.
  bool whole = clip == reinterpret_cast<HRGN>(1);
  // The region handed over belongs to the DC from here on.
  HRGN owned = nullptr;
  if ((flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) && clip && !whole &&
      P().gdi().RegionOf(clip)) {
    owned = clip;
    // The region is in screen coordinates.
    Rgn r = RegionFromHandle(clip);
    r.Offset(-origin_screen.x, -origin_screen.y);
    // The area starts as the full client or window rectangle, because excluding a region needs
    // something to subtract it from.
    Rgn area(client ? RECT{0, 0, w->client.right - w->client.left,
                           w->client.bottom - w->client.top}
                    : WholeWindow(w));
    if (flags & DCX_INTERSECTRGN) {
      area.Intersect(r);
    } else {
      area.Subtract(r);
    }
    extra = std::move(area);
  }
  if (flags & DCX_INTERSECTUPDATE) {
    Rgn u = w->update;
    // The update region is already in window coordinates, so only a client DC needs the shift.
    POINT co = client ? ClientOffset(w) : POINT{0, 0};
    u.Offset(-co.x, -co.y);
    if (extra) {
      extra->Intersect(u);
    } else {
      extra = std::move(u);
    }
    if (flags & DCX_VALIDATE) {
      w->update.Clear();
      w->erase = w->ncpaint = false;
    }
  }
  DWORD style_flags = flags;
  // If the caller names neither clipping flag, the window's styles decide about children and
  // siblings.
  if (!(flags & (DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS)))
    style_flags |= DCX_USESTYLE;
  return MakeWindowDc(w, client, style_flags, extra ? &*extra : nullptr, owned);
}

HDC GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_USESTYLE); }

HDC GetWindowDC(HWND hwnd) {
  return GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_USESTYLE);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  (void)hwnd;
  WindowSystem& p = P();
  auto it = p.dcs.window_dcs.find(dc);
  if (it == p.dcs.window_dcs.end()) return 0;
  // The recorded owner counts, not the handle passed in. A DC without an entry, such as a cache DC
  // released a second time, returns 0.
  HWND owner = it->second;
  auto info = p.dcs.dc_info.find(dc);
  if (info != p.dcs.dc_info.end() && info->second.kind != DcKind::kCache) {
    // An own or class DC stays with its window, released or not.
    if (Window* w = p.Get(owner)) Present(TopLevelOf(w));
    return 1;
  }
  p.dcs.window_dcs.erase(it);
  if (info != p.dcs.dc_info.end()) {
    RecycleDc(dc);
  } else {
    DeleteDC(dc);
  }
  // The screen surface outlives its DC, so the overlay can still be worked out after the DC is
  // deleted.
  if (!owner) UpdateOverlay();
  // Drawing outside BeginPaint/EndPaint shows at once.
  if (Window* w = p.Get(owner)) Present(TopLevelOf(w));
  return 1;
}

HWND WindowFromDC(HDC dc) {
  WindowSystem& p = P();
  auto it = p.dcs.window_dcs.find(dc);
  if (it == p.dcs.window_dcs.end()) return nullptr;
  return it->second ? it->second : p.desktop()->hwnd;
}

BOOL LockWindowUpdate(HWND hwnd) {
  WindowSystem& p = P();
  if (hwnd) {
    // Only one window can be locked at a time, but a lock left by a window that no longer exists
    // doesn't block a new one.
    if (!p.Get(hwnd) || (p.locked_window && p.Get(p.locked_window)))
      return FALSE;
    p.locked_window = hwnd;
    return TRUE;
  }
  HWND old = p.locked_window;
  p.locked_window = nullptr;
  if (p.Get(old)) {
    // Drawing inside the window was suppressed during the lock, so the window, its frame and all
    // its children are redrawn in full after it ends.
    RedrawWindow(old, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  }
  return TRUE;
}

// ---------------------------------------------------------------- scrolling

namespace {

// Moves the pixels of `dest` (surface coordinates) from `dest - (dx, dy)`;
// what comes from outside the surface is black. Rows are moved whole spans
// at a time, in the order that reads every source row before it is
// written (bottom up when moving down); a move within the rows goes
// through one row of scratch. A scroll by one row of a large window is
// then a copy of the window's pixels once, not a pixel loop.
void MovePixels(Surface& s, const Rgn& dest, int dx, int dy) {
  if (dest.Empty()) return;
  RECT b = dest.Box();
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(
      const_cast<pixman_region32_t*>(dest.get()), &n);
  // The region's bands: boxes sharing their top and bottom, left to right.
  struct Band {
    int top, bottom, first, count;
  };
  std::vector<Band> bands;
  for (int i = 0; i < n; ++i) {
    // Boxes come sorted by top edge and then by left edge, so a new top starts a new band. The
    // count starts at 0 and the line below raises it for every box, including the first.
    if (bands.empty() || bands.back().top != boxes[i].y1)
      bands.push_back({boxes[i].y1, boxes[i].y2, i, 0});
    ++bands.back().count;
  }
  std::vector<uint32_t> scratch;
  // Copies source pixels [x1, x2) - dx of row `sy` to `to`, black where
  // they lie outside the surface.
  auto copy_source = [&](uint32_t* to, int sy, int x1, int x2) {
    int sx1 = std::clamp(x1 - dx, 0, s.width);
    int sx2 = std::clamp(x2 - dx, 0, s.width);
    if (sy < 0 || sy >= s.height || sx2 <= sx1) {
      std::fill(to, to + (x2 - x1), 0u);
      return;
    }
    // lead is the number of target pixels whose source lies left of the surface. With width 100,
    // dx 10 and target 0 to 50, the source is -10 to 40: 10 black pixels, then 40 copied.
    int lead = sx1 - (x1 - dx);
    std::fill(to, to + lead, 0u);
    std::memmove(to + lead, s.Row(sy) + sx1, size_t(sx2 - sx1) * 4);
    std::fill(to + lead + (sx2 - sx1), to + (x2 - x1), 0u);
  };
  auto move_row = [&](const Band& band, int y) {
    if (y < 0 || y >= s.height) return;
    uint32_t* row = s.Row(y);
    // With a vertical move, source and target are different rows, so the spans can be copied
    // directly without disturbing each other's source.
    if (dy != 0) {
      for (int i = band.first; i < band.first + band.count; ++i) {
        int x1 = std::max(boxes[i].x1, 0);
        int x2 = std::min(boxes[i].x2, s.width);
        if (x2 > x1) copy_source(row + x1, y - dy, x1, x2);
      }
      return;
    }
    // Within the row the spans may overlap each other's sources: the row
    // is read whole first.
    int x1 = std::max(boxes[band.first].x1, 0);
    int x2 = std::min(boxes[band.first + band.count - 1].x2, s.width);
    if (x2 <= x1) return;
    // scratch[0] belongs to column x1. Gaps between the boxes are read along with the rest but not
    // written back, so pixels outside dest stay as they were.
    scratch.resize(size_t(x2 - x1));
    copy_source(scratch.data(), y, x1, x2);
    for (int i = band.first; i < band.first + band.count; ++i) {
      int from = std::max(boxes[i].x1, x1);
      int to = std::min(boxes[i].x2, x2);
      if (to > from)
        std::memcpy(row + from, scratch.data() + (from - x1),
                    size_t(to - from) * 4);
    }
  };
  // Moving down by 10, row 50 reads row 40, so row 50 must be written before row 40. Moving up
  // needs the opposite order.
  if (dy > 0) {
    for (auto band = bands.rbegin(); band != bands.rend(); ++band)
      for (int y = band->bottom - 1; y >= band->top; --y) move_row(*band, y);
  } else {
    for (const Band& band : bands)
      for (int y = band.top; y < band.bottom; ++y) move_row(band, y);
  }
  s.AddDamage(b);
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll,
                   const RECT* clip, HRGN update_rgn, RECT* update_rect,
                   UINT flags) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return ERROR;
  HWND h = hwnd;
  RECT cr{0, 0, w->client.right - w->client.left,
          w->client.bottom - w->client.top};
  RECT src = cr;
  // Both rectangles are cut to the client area, and a missing one means all of it.
  if (scroll) IntersectRect(&src, scroll, &cr);
  RECT clip_rc = cr;
  if (clip) IntersectRect(&clip_rc, clip, &cr);

  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  POINT origin = SurfaceOffset(w, true);
  bool move_children = flags & SW_SCROLLCHILDREN;
  // Children that scroll along are left in the region, so their pixels move together with the
  // parent's. Otherwise a WS_CLIPCHILDREN parent leaves them out.
  bool clip_children = !move_children && (w->style & WS_CLIPCHILDREN);
  Rgn vis = VisibleRegion(w, true, clip_children, w->style & WS_CLIPSIBLINGS);
  if (PaintingOff(w)) vis.Clear();
  vis.Offset(-origin.x, -origin.y);  // client coordinates

  Rgn src_vis = vis;
  // Only visible pixels can be moved, since covered ones hold another window's content. Scrolling
  // 100 rows by dy = -10 with a sibling over rows 40 to 50 fills rows 0 to 30 and 50 to 90, and
  // leaves rows 30 to 40 and 90 to 100 uncovered.
  src_vis.Intersect(src);
  Rgn dest = src_vis;
  dest.Offset(dx, dy);
  dest.Intersect(clip_rc);
  dest.Intersect(vis);
  Rgn uncovered = vis;
  uncovered.Intersect(src);
  uncovered.Intersect(clip_rc);
  uncovered.Subtract(dest);

  if (!dest.Empty()) {
    // The caret must not move with the pixels.
    bool caret = w->queue->caret.hwnd == hwnd && w->queue->caret.drawn;
    if (caret) HideCaret(hwnd);
    Rgn sd = dest;
    sd.Offset(origin.x, origin.y);
    MovePixels(*top->surface, sd, dx, dy);
    if (caret) ShowCaret(hwnd);
  }

  // The pending update region inside the scrolled area moves with it.
  {
    POINT co = ClientOffset(w);
    Rgn upd = w->update;
    upd.Offset(-co.x, -co.y);
    Rgn area(src);
    area.Intersect(clip_rc);
    Rgn moved = upd;
    moved.Intersect(src);
    moved.Offset(dx, dy);
    moved.Intersect(area);
    // Pending parts outside the scrolled area stay where they are, including those on the frame. A
    // pending span of rows 20 to 30 becomes 10 to 20 when scrolling by dy = -10, and what moves
    // out of the area is dropped.
    upd.Subtract(area);
    upd.Union(moved);
    upd.Offset(co.x, co.y);
    w->update = upd;
  }

  if (move_children) {
    // Moving a child may run window code that changes the child list, so handles are collected
    // first and looked up again. With a scroll rectangle, only children touching it move.
    std::vector<HWND> kids;
    for (Window* c : w->children) {
      if (!scroll || Rgn(src).Intersects(c->rect)) kids.push_back(c->hwnd);
    }
    for (HWND k : kids) {
      if (Window* c = p.Get(k)) {
        SetWindowPosImpl(
            c, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      }
    }
    if (!p.Get(h)) return ERROR;
  }

  if (flags & SW_INVALIDATE) {
    POINT co = ClientOffset(w);
    Rgn inv = uncovered;
    inv.Offset(co.x, co.y);
    // This comes after the pending region was moved, so the newly uncovered strip is not shifted
    // by the scroll itself.
    Invalidate(w, inv,
               RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) |
                   (move_children ? RDW_ALLCHILDREN : 0));
  }
  if (update_rgn) {
    if (pixman_region32_t* out = p.gdi().RegionOf(update_rgn)) {
      pixman_region32_copy(out, uncovered.get());
    }
  }
  if (update_rect) *update_rect = uncovered.Box();
  Present(top);
  return uncovered.Kind();
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll,
                  const RECT* clip) {
  // Children move along only when the whole client area scrolls; with a scroll rectangle they stay
  // in place.
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) !=
         ERROR;
}

}  // namespace qs
