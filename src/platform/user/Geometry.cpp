// Window rectangles, coordinate mapping, SetWindowPos with its notifications,
// showing, maximising and minimising, window regions, activation and focus.
#include <algorithm>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

// A dead or null handle gives FALSE and leaves `*r` as it was; the other query calls here refuse
// bad arguments in the same way.
BOOL GetWindowRect(HWND hwnd, RECT* r) {
  Window* w = P().Get(hwnd);
  if (!w || !r) return FALSE;
  *r = WindowRectScreen(w);
  return TRUE;
}

// The client rectangle is stored in the same coordinates as the window rectangle, so it is shifted
// to start at 0,0: a client of {4,30,204,130} is reported as {0,0,200,100}.
BOOL GetClientRect(HWND hwnd, RECT* r) {
  Window* w = P().Get(hwnd);
  if (!w || !r) return FALSE;
  *r = RECT{0, 0, w->client.right - w->client.left,
            w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = P().Get(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = P().Get(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// Each null window stands for the screen, whose origin stays 0,0. With `from` at (100,50) and `to`
// at (30,20) the shift is (70,30), so the point (5,5) becomes (75,35). A dead handle gives 0
// before a point is touched, the same answer as a shift of nothing.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  WindowSystem& p = P();
  POINT a{}, b{};
  if (from) {
    Window* w = p.Get(from);
    if (!w) return 0;
    a = ClientOrigin(w);
  }
  if (to) {
    Window* w = p.Get(to);
    if (!w) return 0;
    b = ClientOrigin(w);
  }
  int dx = a.x - b.x;
  int dy = a.y - b.y;
  for (UINT i = 0; i < count && points; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The shift comes back packed as two 16-bit halves, x low and y high, so a negative shift has to
  // be read back as a signed word.
  return MAKELPARAM(WORD(dx), WORD(dy));
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(r, style, menu, 0);
}

// Measures the frame rather than computing it: a throwaway Window with the given styles goes
// through the same DefNcCalcSize that real windows use, and what that takes off a probe rectangle
// is added around `*r`. The two therefore agree on frame sizes.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style) {
  if (!r) return FALSE;
  Window tmp;
  tmp.style = style;
  tmp.ex_style = ex_style;
  // With neither WS_CHILD nor WS_POPUP the window is an overlapped one and is measured with a
  // caption even when the style doesn't ask for it.
  if (!(style & (WS_CHILD | WS_POPUP))) tmp.style |= WS_CAPTION;
  // WS_CAPTION is two bits, so it is compared whole; one of the bits alone is just a border and
  // must not bring in the raised edge.
  if (((tmp.style & WS_CAPTION) == WS_CAPTION || (tmp.style & WS_THICKFRAME)) &&
      !(style & WS_CHILD)) {
    tmp.ex_style |= WS_EX_WINDOWEDGE;
  }
  // Scroll bars lie inside the frame but are left out of the result, so a caller who wants them
  // has to add their size itself.
  tmp.style &= ~(WS_VSCROLL | WS_HSCROLL);
  RECT probe{0, 0, 1000, 1000};
  RECT rects[3] = {probe, probe, probe};
  DefNcCalcSize(&tmp, false, rects);
  // If the probe comes back as {8,31,992,992}, the left, right and bottom sides grow by 8 and the
  // top by 31. The probe is large enough that the frame doesn't use it up.
  r->left -= rects[0].left - probe.left;
  r->top -= rects[0].top - probe.top;
  r->right += probe.right - rects[0].right;
  r->bottom += probe.bottom - rects[0].bottom;
  if (menu) r->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

namespace user_internal {

// Works out the client rectangle for the position in `pos` by asking the window procedure. It
// stores the client alone: `w->rect` still holds the old rectangle while the message runs and is
// not changed here.
void RecalcClient(Window* w, WINDOWPOS* pos) {
  NCCALCSIZE_PARAMS params;
  RECT new_rect{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
  params.rgrc[0] = new_rect;
  params.rgrc[1] = w->rect;
  params.rgrc[2] = w->client;
  params.lppos = pos;
  Send(w, WM_NCCALCSIZE, TRUE, LPARAM(&params));
  // The handler may have destroyed the window, so the handle is looked up again before `w` is
  // used. The same check follows the sends further down, wherever the window is still needed.
  if (!P().Get(pos->hwnd)) return;
  RECT c = params.rgrc[0];
  // A window smaller than its own frame would get an inverted client; it is made empty instead.
  // Left 3 and right 1 become 3 and 3.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  w->client = c;
}

// Makes the drawing surface of a top-level window match its rectangle. With an unchanged size the
// pixels stay and just the screen origin moves; otherwise a new surface takes the place of the old
// one. An empty window still gets a 1 by 1 surface.
void EnsureSurface(Window* top) {
  int cx = std::max(1, int(top->rect.right - top->rect.left));
  int cy = std::max(1, int(top->rect.bottom - top->rect.top));
  if (top->surface && top->surface->width == cx && top->surface->height == cy) {
    top->surface->screen_origin = POINT{top->rect.left, top->rect.top};
    return;
  }
  auto s = Surface::Create(cx, cy);
  if (top->surface) {
    // Keep what was drawn where it still fits.
    int w = std::min(cx, top->surface->width);
    int h = std::min(cy, top->surface->height);
    for (int y = 0; y < h; ++y) {
      std::copy_n(top->surface->Row(y), w, s->Row(y));
    }
  }
  s->screen_origin = POINT{top->rect.left, top->rect.top};
  top->surface = s;
  // Window DCs of this top-level window follow the new surface.
  WindowSystem& p = P();
  // The child windows draw on this surface as well, so each open DC whose window belongs to `top`
  // is pointed at the new one with its origin kept. Without this such a DC would go on drawing
  // into the surface just replaced.
  for (auto& [dc, h] : p.dcs.window_dcs) {
    Window* dw = p.Get(h);
    if (dw && TopLevelOf(dw) == top) {
      p.gdi().SetDcSurface(dc, s, p.gdi().DcOrigin(dc));
    }
  }
}

// The one path for moving, sizing, restacking, showing and hiding. It settles the request, lets
// the window change it, applies geometry, stacking and visibility in that order, updates the
// display, marks what needs painting, and then sends WM_WINDOWPOSCHANGED and activates. False
// means that the window was destroyed by one of its own handlers.
bool SetWindowPosImpl(Window* w, HWND after, int x, int y, int cx, int cy,
                      UINT flags) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  bool top = IsTopLevel(w);
  if (!top) flags |= SWP_NOOWNERZORDER;
  if (flags & SWP_NOMOVE) {
    x = w->rect.left;
    y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = w->rect.right - w->rect.left;
    cy = w->rect.bottom - w->rect.top;
  }
  x = ClampWindowPos(x);
  y = ClampWindowPos(y);
  cx = ClampWindowSize(cx);
  cy = ClampWindowSize(cy);
  // The flags are brought in line with what will really change, after clamping: moving a window to
  // where it already is counts as SWP_NOMOVE, and showing a visible one drops SWP_SHOWWINDOW. The
  // handler of WM_WINDOWPOSCHANGING sees these adjusted flags.
  if (x == w->rect.left && y == w->rect.top) flags |= SWP_NOMOVE;
  if (cx == w->rect.right - w->rect.left &&
      cy == w->rect.bottom - w->rect.top) {
    flags |= SWP_NOSIZE;
  }
  if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE))
    flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE))
    flags &= ~SWP_HIDEWINDOW;

  WINDOWPOS pos{h, after, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(w, WM_WINDOWPOSCHANGING, 0, LPARAM(&pos));
    if (!p.Get(h)) return false;
    // The WINDOWPOS as the whole subclass chain left it is what applies.
    flags = pos.flags;
    if (!(flags & SWP_NOMOVE)) {
      x = ClampWindowPos(pos.x);
      y = ClampWindowPos(pos.y);
    }
    if (!(flags & SWP_NOSIZE)) {
      cx = ClampWindowSize(pos.cx);
      cy = ClampWindowSize(pos.cy);
    }
    after = pos.hwndInsertAfter;
  }
  // Read after WM_WINDOWPOSCHANGING, because its handler may itself have moved the window;
  // everything below compares against these values.
  RECT old_rect = w->rect;
  RECT old_client = w->client;
  RECT new_rect{x, y, x + cx, y + cy};
  bool moved = new_rect.left != old_rect.left || new_rect.top != old_rect.top;
  bool sized =
      (new_rect.right - new_rect.left) != (old_rect.right - old_rect.left) ||
      (new_rect.bottom - new_rect.top) != (old_rect.bottom - old_rect.top);
  UINT wvr = 0;
  if (sized || moved || (flags & SWP_FRAMECHANGED)) {
    pos.x = x;
    pos.y = y;
    pos.cx = cx;
    pos.cy = cy;
    pos.flags = flags;
    // A new size or SWP_FRAMECHANGED has the client computed anew through WM_NCCALCSIZE. A plain
    // move keeps the frame, so the client is shifted along without a message.
    if (sized || (flags & SWP_FRAMECHANGED)) {
      NCCALCSIZE_PARAMS params;
      params.rgrc[0] = new_rect;
      params.rgrc[1] = old_rect;
      params.rgrc[2] = old_client;
      params.lppos = &pos;
      wvr = UINT(Send(w, WM_NCCALCSIZE, TRUE, LPARAM(&params)));
      if (!p.Get(h)) return false;
      RECT c = params.rgrc[0];
      if (c.right < c.left) c.right = c.left;
      if (c.bottom < c.top) c.bottom = c.top;
      w->client = c;
    } else {
      OffsetRect(&w->client, new_rect.left - old_rect.left,
                 new_rect.top - old_rect.top);
    }
    // Stored after WM_NCCALCSIZE, so a handler that asks for the window rectangle during that
    // message still gets the old one.
    w->rect = new_rect;
  }

  // Stacking.
  if (!(flags & SWP_NOZORDER) && w->parent) {
    // The topmost bit has to be settled before the insertion below, which uses it to choose the
    // band the window goes into.
    if (top) {
      if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
    }
    // The children are kept front to back, the first being on top. The window is taken out before
    // its new place is sought, so it can't be listed twice.
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    if (after == HWND_BOTTOM) {
      v.push_back(w);
    } else if (after == HWND_TOP || after == HWND_TOPMOST ||
               after == HWND_NOTOPMOST || !after) {
      auto it = v.begin();
      // A window without WS_EX_TOPMOST goes below the topmost ones. With topmost T1 and T2 in [T1,
      // T2, A, B], bringing B to the top gives [T1, T2, B, A].
      if (top && !(w->ex_style & WS_EX_TOPMOST)) {
        while (it != v.end() && ((*it)->ex_style & WS_EX_TOPMOST)) ++it;
      }
      v.insert(it, w);
    } else {
      // The window goes directly behind `after`. A handle that is dead or not a sibling is no
      // error: the window then goes to the front.
      Window* a = p.Get(after);
      auto it = a ? std::find(v.begin(), v.end(), a) : v.end();
      if (it == v.end()) {
        v.insert(v.begin(), w);
      } else {
        v.insert(it + 1, w);
      }
    }
    if (top) {
      // The display is told which window now lies directly above this one, null when it is the
      // frontmost.
      auto it = std::find(v.begin(), v.end(), w);
      p.backend().RestackDisplayWindow(
          h, it == v.begin() ? nullptr : (*(it - 1))->hwnd);
    }
  }

  bool was_visible = w->style & WS_VISIBLE;
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool visible = w->style & WS_VISIBLE;

  // Surfaces and the display.
  if (top) {
    // The surface is brought to the new size first, since the next call hands it to the display
    // together with the new rectangle.
    if (sized || moved) EnsureSurface(w);
    if (sized || moved) p.backend().MoveDisplayWindow(h, w->rect, w->surface);
    if (visible != was_visible) {
      bool activate = visible && !(flags & SWP_NOACTIVATE) &&
                      !(w->ex_style & WS_EX_NOACTIVATE);
      p.backend().ShowDisplayWindow(h, visible, activate);
    }
  }

  // What has to be painted again.
  if (!(flags & SWP_NOREDRAW)) {
    // Compares where the client starts within the frame, not on the parent, so a plain move
    // doesn't count. When the frame has grown or shrunk at the left or top, the old client pixels
    // no longer line up and all of the client is repainted.
    bool client_moved =
        (w->client.left - w->rect.left) != (old_client.left - old_rect.left) ||
        (w->client.top - w->rect.top) != (old_client.top - old_rect.top);
    if (visible && (!was_visible || moved)) {
      // Shown or moved: all of it (children follow with their parent).
      Rgn all(RECT{0, 0, cx, cy});
      Invalidate(w, all,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (visible && (sized || (flags & SWP_FRAMECHANGED))) {
      UINT cls_style = w->cls->style;
      bool whole = client_moved || (wvr & WVR_REDRAW) ||
                   ((cls_style & CS_HREDRAW) &&
                    (w->client.right - w->client.left) !=
                        (old_client.right - old_client.left)) ||
                   ((cls_style & CS_VREDRAW) &&
                    (w->client.bottom - w->client.top) !=
                        (old_client.bottom - old_client.top));
      // The frame is always repainted; the client only where it grew,
      // unless the class or WM_NCCALCSIZE asks for all of it.
      Rgn frame(RECT{0, 0, cx, cy});
      // Invalidate is given regions relative to the window's own corner here, so the client is
      // shifted into those coordinates before it is cut out of the frame.
      RECT cl = w->client;
      OffsetRect(&cl, -w->rect.left, -w->rect.top);
      frame.Subtract(cl);
      Invalidate(w, frame, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
      if (whole) {
        Rgn c(cl);
        Invalidate(w, c, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      } else {
        // Just the new strip is repainted: when the client goes from {4,4,104,84} to {4,4,124,84}
        // within the window, that is {104,4,124,84}. A shrinking client leaves nothing to paint.
        Rgn grown(cl);
        RECT old_cl = old_client;
        OffsetRect(&old_cl, -old_rect.left, -old_rect.top);
        grown.Subtract(old_cl);
        if (!grown.Empty())
          Invalidate(w, grown, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      }
    }
    // For a child moved 30 to the right this is the strip of 30 it left behind; for a hidden one
    // it is the whole old rectangle. Child rectangles count from the parent's client corner, so
    // the region is shifted by the parent's frame before it is handed over.
    if (!top && w->parent &&
        ((was_visible && !visible) || (was_visible && (moved || sized)))) {
      // The parent and the siblings beneath show again where the window was.
      Rgn uncovered(old_rect);
      if (visible) uncovered.Subtract(new_rect);
      Window* parent = w->parent;
      RECT pc = parent->client;
      uncovered.Offset(pc.left - parent->rect.left, pc.top - parent->rect.top);
      Invalidate(parent, uncovered,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
  }
  if (!visible && was_visible) {
    // A hidden window keeps no pending paint.
    w->update.Clear();
    w->ncpaint = w->erase = w->internal_paint = false;
  }

  // Hiding the focus or the capture holder.
  if (was_visible && !visible) {
    // The focus in a hidden child goes to its parent window, or to nobody when the parent is the
    // desktop. For a top-level window it is left alone here, as hiding it through ShowWindow
    // passes the whole activation on.
    if (Window* f = p.Get(p.input.focus); f && IsDescendant(w, f) && !top) {
      SetFocus(w->parent && w->parent != p.desktop() ? w->parent->hwnd
                                                     : nullptr);
    }
    if (Window* c = p.Get(p.input.capture); c && IsDescendant(w, c))
      ReleaseCapture();
  }

  pos.x = x;
  pos.y = y;
  pos.cx = cx;
  pos.cy = cy;
  pos.hwndInsertAfter = after;
  // These two bits are worked out from the real client rectangles, so whatever the caller or a
  // handler put there is discarded. Receivers can tell from them whether the client was resized or
  // moved.
  pos.flags = flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  if ((w->client.right - w->client.left) ==
          (old_client.right - old_client.left) &&
      (w->client.bottom - w->client.top) ==
          (old_client.bottom - old_client.top)) {
    pos.flags |= SWP_NOCLIENTSIZE;
  }
  if (w->client.left == old_client.left && w->client.top == old_client.top) {
    pos.flags |= SWP_NOCLIENTMOVE;
  }
  // A request that changed nothing stays silent, but one without SWP_NOZORDER is reported even if
  // the window ends up in the same place in the stack.
  if (sized || moved ||
      (flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) ||
      !(flags & SWP_NOZORDER)) {
    Send(w, WM_WINDOWPOSCHANGED, 0, LPARAM(&pos));
    if (!p.Get(h)) return false;
  }
  // There are two ways to become active here: being shown, or being restacked while visible.
  // SWP_NOACTIVATE blocks both, and Activate passes it when it raises a window so that this code
  // doesn't call it again.
  if (top && visible && !was_visible && !(flags & SWP_NOACTIVATE) &&
      !(w->ex_style & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED) &&
      !(w->style & WS_CHILD)) {
    Activate(w, false);
  } else if (top && !(flags & SWP_NOACTIVATE) && !(flags & SWP_NOZORDER) &&
             visible && !(w->ex_style & WS_EX_NOACTIVATE) &&
             p.input.active != h && !(flags & SWP_HIDEWINDOW)) {
    Activate(w, false);
  }
  return true;
}

}  // namespace user_internal

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy,
                  UINT flags) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || w == p.desktop()) return FALSE;
  return SetWindowPosImpl(w, insert_after, x, y, cx, cy, flags);
}

// The null passed as the window to insert after would mean the top of the stack; SWP_NOZORDER
// keeps it from being used.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(
      hwnd, nullptr, x, y, width, height,
      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE this does more than restack: a visible top-level window that isn't active
// yet is activated too.
BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---------------------------------------------------------------- deferred

// A deferred batch is a handle of the platform's own (a count, never a
// pointer), so a batch already ended or never begun is refused.
HDWP BeginDeferWindowPos(int count) {
  WindowSystem& p = P();
  HDWP handle = reinterpret_cast<HDWP>(p.next_defer++);
  auto& items = p.defers[handle];
  // The count is just a hint for the storage. Negative or huge values are clamped, and a batch may
  // grow beyond it.
  items.reserve(size_t(std::clamp(count, 0, 4096)));
  return handle;
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insert_after, int x, int y,
                    int cx, int cy, UINT flags) {
  WindowSystem& p = P();
  auto it = p.defers.find(info);
  if (it == p.defers.end()) return nullptr;
  if (!p.Get(hwnd)) {
    // A bad window ends the batch, as EndDeferWindowPos will not run.
    p.defers.erase(it);
    return nullptr;
  }
  // A window named twice keeps its first place in the order but takes the later request whole; the
  // two are not merged.
  for (auto& item : it->second) {
    if (item.hwnd == hwnd) {
      item = WINDOWPOS{hwnd, insert_after, x, y, cx, cy, flags};
      return info;
    }
  }
  it->second.push_back(WINDOWPOS{hwnd, insert_after, x, y, cx, cy, flags});
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  WindowSystem& p = P();
  auto it = p.defers.find(info);
  if (it == p.defers.end()) return FALSE;
  // The batch is taken out of the table before it is applied, because SetWindowPos runs window
  // procedures, which may begin or end batches themselves and so change the table.
  std::vector<WINDOWPOS> items = std::move(it->second);
  p.defers.erase(it);
  BOOL ok = TRUE;
  // The requests are carried out one after another. One that fails, for instance because an
  // earlier handler destroyed its window, makes the result FALSE but doesn't stop the rest.
  for (auto& item : items) {
    if (!SetWindowPos(item.hwnd, item.hwndInsertAfter, item.x, item.y, item.cx,
                      item.cy, item.flags)) {
      ok = FALSE;
    }
  }
  return ok;
}

// ---------------------------------------------------------------- showing

namespace user_internal {

// Fills in the limits that WM_GETMINMAXINFO then lets the window change. A maximised window hangs
// over the work area by its frame on each side: with a 1920 by 1040 area and a frame of 8 the size
// is 1936 by 1056 at (-8,-8). The position is relative to the work area's corner.
void FillMinMax(Window* w, MINMAXINFO* mmi) {
  WindowSystem& p = P();
  RECT wa = p.backend().WorkArea();
  int f = GetSystemMetrics(SM_CXFRAME);
  if (!(w->style & WS_THICKFRAME)) f = (w->style & WS_CAPTION) ? 3 : 0;
  *mmi = MINMAXINFO{};
  mmi->ptMaxSize =
      POINT{wa.right - wa.left + 2 * f, wa.bottom - wa.top + 2 * f};
  mmi->ptMaxPosition = POINT{-f, -f};
  mmi->ptMinTrackSize =
      POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi->ptMaxTrackSize =
      POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
}

}  // namespace user_internal

// Returns whether the window was visible before, not whether the call worked. Plain showing and
// hiding leave the rectangle alone, while maximising, minimising and restoring go through the
// block in the middle, which sets a new one and returns from there.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || w == p.desktop()) return FALSE;
  bool was_visible = w->style & WS_VISIBLE;
  bool child = w->style & WS_CHILD;
  UINT swp = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  bool show = true;
  bool activate = !child;
  switch (cmd) {
    case SW_HIDE:
      show = false;
      activate = false;
      swp |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOWMINNOACTIVE:
      activate = false;
      break;
    default:
      break;
  }
  if (!show && !was_visible) return FALSE;
  // WM_SHOWWINDOW goes out before the style changes, and just when the visibility is going to
  // change, so showing a visible window doesn't send it.
  if (show && !was_visible) {
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    if (!p.Get(hwnd)) return FALSE;
  } else if (!show) {
    Send(w, WM_SHOWWINDOW, FALSE, 0);
    if (!p.Get(hwnd)) return FALSE;
  }
  // State changes: maximise, minimise, restore.
  bool maximize = cmd == SW_SHOWMAXIMIZED;
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED ||
                  cmd == SW_SHOWMINNOACTIVE;
  bool restore = (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) &&
                 (w->style & (WS_MAXIMIZE | WS_MINIMIZE));
  if ((maximize && !(w->style & WS_MAXIMIZE)) ||
      (minimize && !(w->style & WS_MINIMIZE)) || restore) {
    // A nonzero answer from the hook refuses the change. Neither style nor rectangle has been
    // touched by then.
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_MINMAX, WPARAM(hwnd), cmd)) {
      return was_visible;
    }
    // Saved just when leaving the normal state. Going from maximised to minimised keeps the older
    // rectangle, so a later restore returns to the normal size and not to the maximised one.
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) w->normal_rect = w->rect;
    RECT target = w->normal_rect;
    WPARAM size_kind = SIZE_RESTORED;
    bool was_minimized = w->style & WS_MINIMIZE;
    w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    if (maximize) {
      MINMAXINFO mmi;
      FillMinMax(w, &mmi);
      Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
      if (!p.Get(hwnd)) return FALSE;
      RECT wa = child ? RECT{} : p.backend().WorkArea();
      if (child && w->parent) {
        wa = RECT{0, 0, w->parent->client.right - w->parent->client.left,
                  w->parent->client.bottom - w->parent->client.top};
      }
      target = RECT{wa.left + mmi.ptMaxPosition.x, wa.top + mmi.ptMaxPosition.y,
                    wa.left + mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                    wa.top + mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
      w->style |= WS_MAXIMIZE;
      size_kind = SIZE_MAXIMIZED;
    } else if (minimize) {
      w->style |= WS_MINIMIZE;
      size_kind = SIZE_MINIMIZED;
      // Minimising keeps the rectangle as it is; the state is carried by WS_MINIMIZE and the
      // display window is hidden further down.
      target = w->rect;
      activate = false;
    }
    if (show) swp |= SWP_SHOWWINDOW;
    if (!activate) swp |= SWP_NOACTIVATE;
    // The flags against moving and sizing are removed so that `target` takes effect.
    // SWP_FRAMECHANGED has the frame computed anew even at the same size, as the state bits in the
    // style have just changed.
    SetWindowPosImpl(w, nullptr, target.left, target.top,
                     target.right - target.left, target.bottom - target.top,
                     (swp & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED);
    if (!p.Get(hwnd)) return FALSE;
    if (minimize) {
      Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
    } else if (size_kind == SIZE_MAXIMIZED) {
      // WM_SIZE from WM_WINDOWPOSCHANGED carried SIZE_MAXIMIZED already.
    }
    // The window leaves the display but keeps WS_VISIBLE, so a minimised window still counts as
    // visible in the checks made on its style.
    if (minimize && IsTopLevel(w)) {
      p.backend().ShowDisplayWindow(hwnd, false, false);
      // A minimised window gives the activation away; shown minimised it
      // may stay active.
      if (cmd == SW_MINIMIZE && p.input.active == hwnd) PassActivationOn(w);
    } else if (activate && IsTopLevel(w) && p.input.active != hwnd &&
               !(w->ex_style & WS_EX_NOACTIVATE)) {
      Activate(w, false);
    } else if (was_minimized && IsTopLevel(w)) {
      // Back from minimised with its activation unchanged (activating
      // shows it on the display too).
      p.backend().ShowDisplayWindow(hwnd, true, false);
    }
    return was_visible;
  }
  if (show) swp |= SWP_SHOWWINDOW;
  if (!activate) swp |= SWP_NOACTIVATE;
  // Showing a visible window without activating it has nothing left to do. When it may be
  // activated the call goes on, since it may not be the active one yet.
  if (show == was_visible && !activate) return was_visible;
  SetWindowPosImpl(w, nullptr, 0, 0, 0, 0, swp);
  if (!p.Get(hwnd)) return was_visible;
  // Needed for a window that was visible already: SetWindowPosImpl drops SWP_SHOWWINDOW for it
  // and, with SWP_NOZORDER set, doesn't activate it.
  if (show && activate && IsTopLevel(w) && p.input.active != hwnd &&
      !(w->ex_style & WS_EX_NOACTIVATE)) {
    Activate(w, false);
  }
  if (!show && IsTopLevel(w) && p.input.active == hwnd) PassActivationOn(w);
  return was_visible;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Window* w = P().Get(hwnd);
  if (!w || !wp) return FALSE;
  wp->flags = 0;
  // The minimised state is tested first, then the maximised one, and both before visibility, so a
  // hidden maximised window is reported as SW_SHOWMAXIMIZED.
  wp->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                           : SW_HIDE;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  wp->rcNormalPosition =
      (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? w->normal_rect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  Window* w = P().Get(hwnd);
  if (!w || !wp) return FALSE;
  RECT r = wp->rcNormalPosition;
  // While the window is maximised or minimised the rectangle is just remembered for the next
  // restore; otherwise it is applied at once. The show command comes last so that a restore
  // already uses the new rectangle.
  if (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) {
    w->normal_rect = r;
  } else {
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, int(wp->showCmd));
  return TRUE;
}

// ---------------------------------------------------------------- regions

namespace user_internal {

// Hands the window's region to the display as a list of rectangles. A null list with a count of 0
// is sent when the window has no region.
void ShowDisplayShape(Window* w) {
  WindowSystem& p = P();
  if (!w->window_rgn) {
    p.backend().SetDisplayWindowShape(w->hwnd, nullptr, 0);
    return;
  }
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(w->window_rgn->get(), &n);
  std::vector<RECT> rects;
  rects.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    rects.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  }
  p.backend().SetDisplayWindowShape(w->hwnd, rects.data(), n);
}

}  // namespace user_internal

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return 0;
  if (rgn) {
    // A handle that isn't a region returns 0 before anything changes, so the window keeps the
    // region it had.
    pixman_region32_t* src = p.gdi().RegionOf(rgn);
    if (!src) return 0;
    Rgn copy;
    pixman_region32_copy(copy.get(), src);
    w->window_rgn = std::move(copy);
    // The window owns the region now: the caller's handle is spent, so a
    // later DeleteObject on it fails without touching the window's region.
    DeleteObject(rgn);
  } else {
    w->window_rgn.reset();
  }
  if (IsTopLevel(w)) ShowDisplayShape(w);
  if (redraw && IsVisibleChain(w)) {
    SetWindowPosImpl(w, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         SWP_FRAMECHANGED);
    // A smaller region uncovers parts of the parent, so a child's whole rectangle is invalidated
    // there, shifted from the parent's client coordinates to its window coordinates.
    if (p.Get(hwnd) && !IsTopLevel(w)) {
      Window* parent = w->parent;
      Rgn r(w->rect);
      r.Offset(parent->client.left - parent->rect.left,
               parent->client.top - parent->rect.top);
      Invalidate(parent, r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
  }
  return 1;
}

// Copies into the caller's own region, which has to exist already. ERROR also stands for a window
// that has no region.
int GetWindowRgn(HWND hwnd, HRGN rgn) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || !w->window_rgn) return ERROR;
  pixman_region32_t* dst = p.gdi().RegionOf(rgn);
  if (!dst) return ERROR;
  pixman_region32_copy(dst, w->window_rgn->get());
  return w->window_rgn->Kind();
}

// ---------------------------------------------------------------- activation

namespace user_internal {

// Chooses who becomes active after `going`. The owner comes first and is accepted even when
// minimised or a tool window; after it, the desktop's children are tried from the top of the stack
// under the stricter test. Null means that nothing qualifies.
Window* NextToActivate(Window* going, Window* owner) {
  WindowSystem& p = P();
  auto can = [&](Window* t) {
    return t && t != going && p.Get(t->hwnd) && (t->style & WS_VISIBLE) &&
           !(t->style & (WS_DISABLED | WS_MINIMIZE)) &&
           !(t->ex_style & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
  };
  if (owner && owner != going && p.Get(owner->hwnd) &&
      (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED)) {
    return owner;
  }
  for (Window* t : p.desktop()->children) {
    if (can(t)) return t;
  }
  return nullptr;
}

void SendActivateApp(ThreadQueue* q, bool active) {
  WindowSystem& p = P();
  // The handles are collected first because a handler may create, destroy or restack top-level
  // windows, which would change the list being walked.
  std::vector<HWND> tops;
  for (Window* t : p.desktop()->children) {
    if (t->queue == q) tops.push_back(t->hwnd);
  }
  for (HWND t : tops) Send(t, WM_ACTIVATEAPP, active, 0);
}

// Moves the activation to the top-level window that holds `top`. The old window is told first,
// then the new one is recorded, raised and told, and last a focus left elsewhere is removed. Each
// send may destroy the new window, which ends the sequence early.
void Activate(Window* top, bool by_mouse) {
  WindowSystem& p = P();
  if (!top) return;
  top = TopLevelOf(top);
  HWND h = top->hwnd;
  HWND old = p.input.active;
  // The `activating` mark stops a handler that activates the same window again from starting the
  // sequence a second time inside itself.
  if (old == h || top->activating) return;
  top->activating = true;
  // Clears the mark on every way out, including the early returns, and looks the window up by
  // handle because it may be gone by then.
  struct Done {
    WindowSystem& p;
    HWND h;
    ~Done() {
      if (Window* w = p.Get(h)) w->activating = false;
    }
  } done{p, h};
  if (HasHooks(WH_CBT)) {
    CBTACTIVATESTRUCT cas{by_mouse, old};
    if (CallHooks(WH_CBT, HCBT_ACTIVATE, WPARAM(h), LPARAM(&cas))) return;
    if (!p.Get(h)) return;
  }
  if (Window* o = p.Get(old)) {
    // Its frame is inactive from now on, whether its procedure lets the
    // default handling see the message or swallows it.
    o->nc_active = false;
    Send(o, WM_NCACTIVATE, FALSE, 0);
    if (p.Get(old)) Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(h));
    if (!p.Get(h)) return;
  }
  // Set between the two halves: handlers of the old window's messages still find it active, while
  // those of the new window's find the new one.
  p.input.active = h;
  // Bring it to the top of its z-order band.
  auto& v = p.desktop()->children;
  if (!v.empty() && v.front() != top) {
    SetWindowPosImpl(top, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!p.Get(h)) return;
  }
  // The program becomes the active one: all its top-level windows hear it.
  if (old == nullptr) {
    SendActivateApp(top->queue, true);
    if (!p.Get(h)) return;
  }
  top->nc_active = true;
  Send(top, WM_NCACTIVATE, TRUE, 0);
  if (!p.Get(h)) return;
  // The default handling of WM_ACTIVATE gives the focus back to where it
  // was when another program took the activation.
  Send(top, WM_ACTIVATE,
       MAKEWPARAM(WORD(by_mouse ? WA_CLICKACTIVE : WA_ACTIVE),
                  WORD((top->style & WS_MINIMIZE) ? 1 : 0)),
       LPARAM(old));
  // Cleared after WM_ACTIVATE because the handling of that message still needs it; left set, it
  // could bring back an outdated focus at a later activation.
  p.input.app_focus = nullptr;
  if (!p.Get(h)) return;
  p.backend().ShowDisplayWindow(h, top->style & WS_VISIBLE, true);
  // A focus left in another top-level window goes.
  if (Window* f = p.Get(p.input.focus); f && TopLevelOf(f) != top) {
    p.input.focus = nullptr;
    Send(f, WM_KILLFOCUS, 0, 0);
  }
}

// Takes the activation away without giving it to another window of the program. The focus is saved
// in `app_focus` first, so that it can be given back on return. If a handler activates a window
// meanwhile, the rest is dropped so as not to undo that.
void DeactivateApp() {
  WindowSystem& p = P();
  Window* a = p.Get(p.input.active);
  if (!a) return;
  HWND h = a->hwnd;
  ThreadQueue* q = a->queue;
  Window* f = p.Get(p.input.focus);
  p.input.app_focus = f ? f->hwnd : nullptr;
  p.input.active = nullptr;
  a->nc_active = false;
  Send(a, WM_NCACTIVATE, FALSE, 0);
  if (p.Get(h)) Send(a, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  // A handler may have activated a window again meanwhile.
  if (p.input.active) return;
  SendActivateApp(q, false);
  if (p.input.active) return;
  if (Window* lost = p.Get(p.input.focus)) {
    p.input.focus = nullptr;
    Send(lost, WM_KILLFOCUS, 0, 0);
  }
}

// Called with a top-level window that should become active because the display focus came to it.
// If it is disabled, the frontmost visible and enabled window it owns takes its place; if it owns
// none, it is activated itself.
void DisplayFocusIn(Window* top) {
  WindowSystem& p = P();
  if (!top || !IsTopLevel(top) || p.input.active == top->hwnd) return;
  if (top->ex_style & WS_EX_NOACTIVATE) return;
  // A form disabled by a modal window it owns passes the activation to it.
  if (top->style & WS_DISABLED) {
    for (Window* t : p.desktop()->children) {
      if (t->owner == top && (t->style & WS_VISIBLE) &&
          !(t->style & WS_DISABLED) && !(t->ex_style & WS_EX_NOACTIVATE)) {
        top = t;
        break;
      }
    }
    if (top->hwnd == p.input.active) return;
  }
  Activate(top, false);
}

void PassActivationOn(Window* going) {
  if (Window* next = NextToActivate(going, going->owner)) {
    Activate(next, false);
  } else {
    // Nothing of the program is left to activate: the activation goes to
    // another program.
    DeactivateApp();
  }
}

// The new focus is recorded before either message goes out, so handlers already read the new
// value. If the handler of WM_KILLFOCUS moves the focus again, that newer choice stands and
// WM_SETFOCUS isn't sent for this one.
void FocusImpl(Window* w) {
  WindowSystem& p = P();
  HWND old = p.input.focus;
  HWND h = w ? w->hwnd : nullptr;
  if (old == h) return;
  p.input.focus = h;
  if (Window* o = p.Get(old)) {
    Send(o, WM_KILLFOCUS, WPARAM(h), 0);
    if (p.input.focus != h) return;  // changed again meanwhile
  }
  if (w && p.Get(h)) Send(w, WM_SETFOCUS, WPARAM(old), 0);
}

}  // namespace user_internal

HWND SetFocus(HWND hwnd) {
  WindowSystem& p = P();
  HWND old = p.input.focus;
  if (!hwnd) {
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SETFOCUS, 0, LPARAM(old))) {
      return nullptr;
    }
    FocusImpl(nullptr);
    return old;
  }
  Window* w = p.Get(hwnd);
  if (!w) return nullptr;
  // A window in a minimised or disabled chain cannot take the focus.
  for (Window* a = w; a && a != p.desktop(); a = a->parent) {
    // One disabled or minimised window anywhere up the parent chain is enough to refuse, even if
    // the target itself is enabled.
    if (a->style & (WS_DISABLED | WS_MINIMIZE)) return nullptr;
  }
  if (old == hwnd) return old;
  if (HasHooks(WH_CBT) &&
      CallHooks(WH_CBT, HCBT_SETFOCUS, WPARAM(hwnd), LPARAM(old))) {
    return nullptr;
  }
  if (!p.Get(hwnd)) return nullptr;
  Window* top = TopLevelOf(w);
  // The activation comes before the focus, since Activate removes a focus held in another
  // top-level window and its messages may set one of their own. FocusImpl then has the last word.
  if (p.input.active != top->hwnd) {
    Activate(top, false);
    if (!p.Get(hwnd)) return nullptr;
  }
  FocusImpl(w);
  // The previous holder may have been destroyed by a handler on the way; its dead handle is not
  // returned.
  return p.Get(old) ? old : nullptr;
}

HWND GetFocus() { return P().input.focus; }

// Returns the window active before the call, null if there was none. That is also the answer when
// a hook refuses the activation, so it doesn't prove success.
HWND SetActiveWindow(HWND hwnd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  HWND old = p.input.active;
  if (!w) return nullptr;
  Activate(w, false);
  return old;
}

HWND GetActiveWindow() { return P().input.active; }

// The foreground window and the active window are the same value here. TRUE means that the handle
// was good, not that the activation went through.
BOOL SetForegroundWindow(HWND hwnd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return FALSE;
  Activate(w, false);
  return TRUE;
}

HWND GetForegroundWindow() { return P().input.active; }

}  // namespace qs
