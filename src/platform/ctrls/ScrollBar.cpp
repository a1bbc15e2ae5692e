/*
 * Draws and drives a scroll bar or size box from one record per window, attached at WM_NCCREATE
 * and detached at WM_NCDESTROY. Painting, hit testing, dragging and state queries take their
 * geometry from the same measuring function, so what is drawn and what is hit agree. User input
 * only sends codes to the parent, which answers with SBM_ messages that change the record. Since
 * those sends are synchronous, the parent may destroy the control during one, so the code tests
 * IsWindow before touching the window or its record again.
 */
#include "platform/ctrls/ScrollBar.h"

#include <algorithm>
#include <cstdint>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/user/Dialog.h"
#include "platform/user/Platform.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;

// The parts along the bar, as the tracking loop and SCROLLBARINFO's
// rgstate number them.
enum Part {
  kNone = 0,
  kArrowUp = 1,
  kPageUp = 2,
  kThumb = 3,
  kPageDown = 4,
  kArrowDown = 5
};

constexpr uint64_t kFirstRepeat = 200;  // ms before a held part repeats
constexpr uint64_t kRepeat = 50;

// A scroll-bar control starts with an empty range (a window's own bars have
// 0..100).
struct Bar {
  int min = 0;
  int max = 0;
  // Zero means no page size: the thumb then has a fixed length and the position can reach max.
  UINT page = 0;
  int pos = 0;
  UINT disabled = ESB_ENABLE_BOTH;  // SBM_ENABLE_ARROWS
  int pressed = kNone;
  bool tracking = false;  // the thumb is being dragged
  // Where the drag has put the thumb. It is kept apart from pos, which changes only when the
  // parent sets it.
  int track_pos = 0;
};

using BarState = ctrls_internal::ControlState<Bar>;

Bar* State(HWND h) { return BarState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
bool IsBox(DWORD style) { return style & (SBS_SIZEBOX | SBS_SIZEGRIP); }
bool Vertical(HWND h) { return Style(h) & SBS_VERT; }

// Restores the record's rules after a change: max is not below min, the page is no larger than the
// range, and the last page ends at max. With 0 to 99 and page 10, the highest position is 90; with
// page 0 it is 99.
void Clamp(Bar& b) {
  if (b.max < b.min) b.max = b.min;
  UINT range = UINT(int64_t(b.max) - b.min + 1);
  if (b.page > range) b.page = range;
  int top = b.max - std::max(int(b.page) - 1, 0);
  b.pos = std::clamp(b.pos, b.min, std::max(top, b.min));
}

// One disabled arrow leaves the rest of the bar working; the bar is inert only with both disabled
// or the window itself disabled.
bool Inert(HWND h, const Bar& b) {
  return !IsWindowEnabled(h) ||
         (b.disabled & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH;
}

// Arrow length, thumb place and size along the bar (thumb size 0: none).
struct Layout {
  int length = 0;
  int arrow = 0;
  int thumb_pos = 0;
  int thumb_size = 0;
};

// Works out the geometry in pixels from the start of the bar, top or left. The early returns leave
// thumb_size 0, which callers take as no thumb and no page areas.
Layout Measure(HWND h, const Bar& b) {
  RECT rc;
  GetClientRect(h, &rc);
  Layout g;
  g.length = Vertical(h) ? rc.bottom : rc.right;
  int arrow = GetSystemMetrics(Vertical(h) ? SM_CYVSCROLL : SM_CXHSCROLL);
  // A bar too short for two full arrows splits its length between them, leaving little or no
  // track.
  g.arrow = g.length < 2 * arrow ? g.length / 2 : arrow;
  int track = g.length - 2 * g.arrow;
  int range = b.max - b.min + 1;
  // There is no thumb when the bar cannot scroll: it is inert, the range holds a single position,
  // or the page covers the whole range.
  if (Inert(h, b) || range <= 1 || track <= 0 ||
      (b.page && int(b.page) >= range)) {
    return g;
  }
  // The thumb takes the page's share of the track, but at least 8 pixels so it can still be
  // grabbed. With a track of 200, page 10 and range 100, it is 20 long.
  int thumb = b.page ? std::max(int(int64_t(track) * b.page / range), 8)
                     : GetSystemMetrics(SM_CXHTHUMB);
  if (thumb > track) return g;
  int avail = track - thumb;
  // The thumb's travel is mapped onto the reachable positions, not the whole range. Continuing
  // with 0 to 99 and page 10, avail is 180 and span 90, so position 45 puts the thumb 90 pixels
  // past the arrow. During a drag the tracked position is used, so the thumb follows the pointer
  // even if the parent sets nothing.
  int span = b.max - std::max(int(b.page) - 1, 0) - b.min;
  int pos = b.tracking ? b.track_pos : b.pos;
  int at = span > 0 ? int(int64_t(avail) * (pos - b.min) / span) : 0;
  g.thumb_pos = g.arrow + std::clamp(at, 0, avail);
  g.thumb_size = thumb;
  return g;
}

// The tests run from the ends inward and each relies on the earlier ones having failed. Each part
// includes its first pixel and not its end, so neighbours do not overlap. Without a thumb the
// track belongs to no part, and a press there does nothing.
int PartAt(const Layout& g, int at) {
  if (at < 0 || at >= g.length) return kNone;
  if (at < g.arrow) return kArrowUp;
  if (at >= g.length - g.arrow) return kArrowDown;
  if (!g.thumb_size) return kNone;
  if (at < g.thumb_pos) return kPageUp;
  if (at < g.thumb_pos + g.thumb_size) return kThumb;
  return kPageDown;
}

int Along(HWND h, POINT client) { return Vertical(h) ? client.y : client.x; }

// The message carries only the low 16 bits of the position. During a drag the parent can read the
// full value with SBM_GETSCROLLINFO and SIF_TRACKPOS. A bar without a window to notify sends
// nothing.
void Send(HWND h, WORD code, int pos) {
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (!parent) return;
  SendMessageW(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, WORD(pos)), LPARAM(h));
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Bar* b = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = Style(h);
  if (IsBox(style)) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    if (style & SBS_SIZEGRIP)
      DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    EndPaint(h, &ps);
    return;
  }
  bool vertical = Vertical(h);
  Layout g = Measure(h, *b);
  // Turns a stretch along the bar into a rectangle across its full thickness, so the drawing below
  // needs no separate vertical case.
  auto part = [&](int a, int z) {
    return vertical ? RECT{0, a, rc.right, z} : RECT{a, 0, z, rc.bottom};
  };
  bool inert = !IsWindowEnabled(h);
  // Each arrow is greyed on its own flag, while a disabled window greys both.
  UINT off_up = (inert || (b->disabled & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0;
  UINT off_down =
      (inert || (b->disabled & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0;
  RECT up = part(0, g.arrow);
  RECT down = part(g.length - g.arrow, g.length);
  DrawFrameControl(dc, &up, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | off_up |
                       (b->pressed == kArrowUp ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(
      dc, &down, DFC_SCROLL,
      (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | off_down |
          (b->pressed == kArrowDown ? DFCS_PUSHED | DFCS_FLAT : 0));
  // This asks the parent for a brush and so runs its code; the record pointer b is used again only
  // once the window is known to exist.
  HBRUSH track = ControlBrush(h, dc, WM_CTLCOLORSCROLLBAR);
  if (!IsWindow(h)) return;
  if (!track) track = GetSysColorBrush(COLOR_SCROLLBAR);
  HBRUSH dark = GetSysColorBrush(COLOR_3DDKSHADOW);
  if (g.thumb_size) {
    RECT before = part(g.arrow, g.thumb_pos);
    RECT after = part(g.thumb_pos + g.thumb_size, g.length - g.arrow);
    // The page area being held is drawn dark for as long as the press lasts.
    FillRect(dc, &before, b->pressed == kPageUp ? dark : track);
    FillRect(dc, &after, b->pressed == kPageDown ? dark : track);
    RECT thumb = part(g.thumb_pos, g.thumb_pos + g.thumb_size);
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  } else {
    RECT all = part(g.arrow, g.length - g.arrow);
    FillRect(dc, &all, track);
  }
  EndPaint(h, &ps);
}

// The press: a modal loop until the button is released. Returns false when
// the control went away inside it.
bool Track(HWND h, POINT client) {
  Platform* p = Platform::Current();
  Bar* b = State(h);
  if (Inert(h, *b)) return true;
  int part = PartAt(Measure(h, *b), Along(h, client));
  // Returns before the capture is taken, so a press on a disabled arrow or an empty track sends no
  // code at all, not even SB_ENDSCROLL.
  if (part == kNone || (part == kArrowUp && (b->disabled & ESB_DISABLE_LTUP)) ||
      (part == kArrowDown && (b->disabled & ESB_DISABLE_RTDN))) {
    return true;
  }
  // Indexed by Part, so the order must match the enum. The thumb's entry is not read, as drags
  // send their codes by name.
  static const WORD kCode[6] = {
      0, SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN};
  SetCapture(h);
  b->pressed = part;
  int grab = 0;
  if (part == kThumb) {
    b->tracking = true;
    b->track_pos = b->pos;
    // The distance from the thumb's leading edge to the pointer. Subtracting it on each move keeps
    // the thumb from jumping to the pointer when the drag starts.
    grab = Along(h, client) - Measure(h, *b).thumb_pos;
  }
  InvalidateRect(h, nullptr, FALSE);
  // The thumb does not repeat, so its deadline is one that never comes and the wait below ends on
  // input alone.
  uint64_t next_repeat = UINT64_MAX;
  int cursor = Along(h, client);
  if (part != kThumb) {
    Send(h, kCode[part], 0);
    if (!IsWindow(h)) return false;
    next_repeat = p->backend().Now() + kFirstRepeat;
  }
  for (;;) {
    if (!IsWindow(h)) return false;
    // The record is fetched afresh on each pass, because messages dispatched in the previous one
    // may have run other code on this window.
    b = State(h);
    // Losing the capture, for example to another window that takes it, ends the press as a release
    // would.
    if (GetCapture() != h) break;
    uint64_t now = p->backend().Now();
    if (part != kThumb && now >= next_repeat) {
      // A held part repeats while the pointer stays on it; a page stops
      // once the thumb has passed the pointer.
      if (PartAt(Measure(h, *b), cursor) == part) {
        Send(h, kCode[part], 0);
        if (!IsWindow(h)) return false;
        // Paints at once, so the scrolled thumb shows even while the loop is busy.
        UpdateWindow(h);
      }
      // The deadline moves on even when the pointer is off the part, so repeating resumes when the
      // pointer comes back.
      next_repeat = now + kRepeat;
    }
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Sleeps until input or the next repeat is due; a false result ends the press.
      if (!p->WaitForInput(next_repeat)) break;
      continue;
    }
    if (CallMsgFilterW(&m, MSGF_SCROLLBAR)) continue;
    if (m.message == WM_QUIT) {
      // Posted again because this loop has removed it, and the outer message loop needs it to
      // finish.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      // The message's pt is in screen coordinates, so it is converted before being measured along
      // the bar.
      POINT pt = m.pt;
      ScreenToClient(h, &pt);
      cursor = Along(h, pt);
      if (part == kThumb) {
        Layout g = Measure(h, *b);
        // The reverse of Measure's mapping, from pixels to a position, rounded to the nearest.
        // With avail 180 and span 90, a thumb 91 pixels along gives (91 * 90 + 90) / 180 = 46.
        int avail = g.length - 2 * g.arrow - g.thumb_size;
        int at = std::clamp(cursor - grab - g.arrow, 0, std::max(avail, 0));
        int span = b->max - std::max(int(b->page) - 1, 0) - b->min;
        int pos = b->min + (avail > 0 && span > 0
                                ? int((int64_t(at) * span + avail / 2) / avail)
                                : 0);
        // Several pixels can map to one position, so the parent hears only of real changes.
        if (pos != b->track_pos) {
          b->track_pos = pos;
          InvalidateRect(h, nullptr, FALSE);
          Send(h, SB_THUMBTRACK, pos);
          if (!IsWindow(h)) return false;
          UpdateWindow(h);
        }
      }
      continue;
    }
    if (m.message == WM_LBUTTONUP) break;
    // Other mouse messages are dropped during the press, while paints, timers and the rest are
    // dispatched so the program keeps running.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (!IsWindow(h)) return false;
  b = State(h);
  if (part == kThumb) {
    // Cleared before the send, so from here the thumb is drawn at pos again: it goes back to its
    // old place unless the parent sets the new position.
    b->tracking = false;
    Send(h, SB_THUMBPOSITION, b->track_pos);
    if (!IsWindow(h)) return false;
    b = State(h);
  }
  b->pressed = kNone;
  // Released only if still held, so a capture that another window has taken is left alone.
  if (GetCapture() == h) ReleaseCapture();
  InvalidateRect(h, nullptr, FALSE);
  Send(h, SB_ENDSCROLL, 0);
  return IsWindow(h);
}

// The alignment styles: the standard thickness along one edge of the
// rectangle the window was made with.
void Align(HWND h) {
  DWORD style = Style(h);
  RECT r;
  GetWindowRect(h, &r);
  // SetWindowPos places a child in its parent's client coordinates, so the screen rectangle is
  // converted first.
  if (HWND parent = GetParent(h))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // The left and top styles share one bit, the right and bottom styles the other; if both are set,
  // the first wins. With a rectangle from 10 to 100 and a thickness of 17, right alignment puts
  // the left edge at 83.
  bool first = style & 0x2, last = style & 0x4;
  if (!first && !last) return;
  if (IsBox(style)) {
    int x = first ? r.left : r.right - cx, y = first ? r.top : r.bottom - cy;
    r = RECT{x, y, x + cx, y + cy};
  } else if (style & SBS_VERT) {
    int x = first ? r.left : r.right - cx;
    r = RECT{x, r.top, x + cx, r.bottom};
  } else {
    int y = first ? r.top : r.bottom - cy;
    r = RECT{r.left, y, r.right, y + cy};
  }
  SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// With SIF_DISABLENOSCROLL a bar with nothing to scroll disables its arrows
// (and window), one with something to scroll enables them again.
void DisableNoScroll(HWND h, Bar* b) {
  bool needed = b->min < b->max - std::max(int(b->page) - 1, 0);
  UINT arrows = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
  // Returns when nothing changes, which spares the parent and the window a needless EnableWindow.
  if (b->disabled == arrows && IsWindowEnabled(h) == needed) return;
  // Stored before EnableWindow, which sends WM_ENABLE, so code running inside that call sees the
  // new arrow state.
  b->disabled = arrows;
  EnableWindow(h, needed);
}

// A disabled bar's thumb does not move.
LRESULT SetInfo(HWND h, Bar* b, const SCROLLINFO* si, bool redraw) {
  if (!si) return 0;
  if (si->fMask & SIF_RANGE) {
    b->min = si->nMin;
    b->max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b->page = si->nPage;
  // The page must be cut to the new range before DisableNoScroll compares the two.
  Clamp(*b);
  if ((si->fMask & SIF_DISABLENOSCROLL) &&
      (si->fMask & (SIF_RANGE | SIF_PAGE))) {
    DisableNoScroll(h, b);
    if (!IsWindow(h)) return 0;
  }
  // Tested after the enabling above, so one call can bring a disabled bar back and place its thumb
  // too. The range and page are stored even when the window is disabled.
  if ((si->fMask & SIF_POS) && IsWindowEnabled(h)) {
    b->pos = si->nPos;
    Clamp(*b);
  }
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return b->pos;
}

LRESULT ScrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    BarState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  // Held for the whole message, since handlers below call out to the parent while still using b.
  BarState::Hold hold(h);
  Bar* b = hold.get();
  if (!b) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      Align(h);
      return 0;
    case WM_NCDESTROY:
      BarState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_NCHITTEST:
      if (IsBox(Style(h))) {
        // In a maximized top-level window the box acts as plain client area, so a press does not
        // start sizing.
        if (IsZoomed(GetAncestor(h, GA_ROOT))) return HTCLIENT;
        return HTBOTTOMRIGHT;
      }
      return DefWindowProcW(h, m, wp, lp);
    case WM_NCLBUTTONDOWN:
      if (wp == WPARAM(HTBOTTOMRIGHT)) {
        // The size box sizes the top-level window.
        SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND,
                     SC_SIZE + WMSZ_BOTTOMRIGHT, lp);
        return 0;
      }
      return DefWindowProcW(h, m, wp, lp);
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; it is treated as
    // a press so fast clicking loses none.
    case WM_LBUTTONDBLCLK:
      if (!IsBox(Style(h))) {
        if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
        // Setting the focus runs other code, which may have destroyed the control.
        if (IsWindow(h)) Track(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      }
      return 0;
    case WM_KEYDOWN: {
      if (IsBox(Style(h)) || Inert(h, *b)) return 0;
      bool vertical = Vertical(h);
      WORD code;
      switch (wp) {
        case VK_UP:
        case VK_LEFT:
          // Arrow keys across the bar's direction are ignored: VK_UP on a horizontal bar compares
          // true with false and returns.
          if ((wp == VK_UP) != vertical) return 0;
          code = SB_LINEUP;
          break;
        case VK_DOWN:
        case VK_RIGHT:
          if ((wp == VK_DOWN) != vertical) return 0;
          code = SB_LINEDOWN;
          break;
        case VK_PRIOR:
          code = SB_PAGEUP;
          break;
        case VK_NEXT:
          code = SB_PAGEDOWN;
          break;
        case VK_HOME:
          code = SB_TOP;
          break;
        case VK_END:
          code = SB_BOTTOM;
          break;
        default:
          return 0;
      }
      Send(h, code, 0);
      if (IsWindow(h)) Send(h, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(h);
      return 0;
    case SBM_SETPOS: {
      int old = b->pos;
      if (!IsWindowEnabled(h)) return old;
      b->pos = int(wp);
      Clamp(*b);
      if (lp && b->pos != old) InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS:
      return b->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Taken before Clamp, so the caller gets the position from before the new range cut it.
      int old = b->pos;
      b->min = int(wp);
      b->max = int(lp);
      Clamp(*b);
      if (m == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = b->min;
      if (lp) *reinterpret_cast<int*>(lp) = b->max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      // Only the arrows' state: the caller enables or disables the window
      // itself, so nothing here may call back into EnableScrollBar.
      UINT arrows = UINT(wp) & ESB_DISABLE_BOTH;
      if (arrows == b->disabled) return FALSE;
      b->disabled = arrows;
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case SBM_SETSCROLLINFO:
      return SetInfo(h, b, reinterpret_cast<const SCROLLINFO*>(lp), wp != 0);
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = b->min;
        si->nMax = b->max;
      }
      if (si->fMask & SIF_PAGE) si->nPage = b->page;
      if (si->fMask & SIF_POS) si->nPos = b->pos;
      if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = b->tracking ? b->track_pos : b->pos;
      return TRUE;
    }
    case SBM_GETSCROLLBARINFO: {
      auto* info = reinterpret_cast<SCROLLBARINFO*>(lp);
      if (!info) return FALSE;
      RECT rc;
      GetClientRect(h, &rc);
      MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&rc), 2);
      info->rcScrollBar = rc;
      Layout g = Measure(h, *b);
      // These three are offsets from the start of the bar, unlike rcScrollBar, which is in screen
      // coordinates.
      info->dxyLineButton = g.arrow;
      info->xyThumbTop = g.thumb_pos;
      info->xyThumbBottom = g.thumb_pos + g.thumb_size;
      std::fill(std::begin(info->rgstate), std::end(info->rgstate), 0);
      if (!IsWindowVisible(h)) info->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
      if (Inert(h, *b)) info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
      if (b->disabled & ESB_DISABLE_LTUP)
        info->rgstate[kArrowUp] |= STATE_SYSTEM_UNAVAILABLE;
      if (b->disabled & ESB_DISABLE_RTDN)
        info->rgstate[kArrowDown] |= STATE_SYSTEM_UNAVAILABLE;
      if (!g.thumb_size) {
        info->rgstate[kPageUp] |= STATE_SYSTEM_INVISIBLE;
        info->rgstate[kThumb] |= STATE_SYSTEM_INVISIBLE;
        info->rgstate[kPageDown] |= STATE_SYSTEM_INVISIBLE;
      }
      // Part values double as rgstate indexes; entry 0 describes the bar as a whole, so kNone must
      // not be marked as pressed.
      if (b->pressed) info->rgstate[b->pressed] |= STATE_SYSTEM_PRESSED;
      return TRUE;
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterScrollBarClass() {
  // The redraw styles are needed because arrows and thumb are laid out from the client size, so
  // resizing makes the whole picture stale.
  RegisterControlClass(u"ScrollBar",
                       CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
                       &ScrollBarProc, BarState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
