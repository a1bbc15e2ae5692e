// Window scroll bars (WS_HSCROLL, WS_VSCROLL): their place in the
// non-client area and their painting, the scroll-bar calls, and the modal
// loop that tracks a press on a bar and sends WM_HSCROLL or WM_VSCROLL with
// the SB_ codes. The "ScrollBar" control class is in ctrls/ScrollBar.cpp.
#include <algorithm>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// Arrow size, thumb position and size along a window scroll bar of the
// given length (relative to the bar's start; thumb size 0 = no thumb).
struct BarGeometry {
  int arrow = 0;
  int thumb_pos = 0;
  int thumb_size = 0;
  int length = 0;
};

BarGeometry Geometry(const ScrollState& s, int length, bool disabled) {
  BarGeometry g;
  g.length = length;
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  if (length < 2 * arrow) arrow = length / 2;
  g.arrow = arrow;
  int track = length - 2 * arrow;
  int range = s.max - s.min + 1;
  if (disabled || range <= 1 || track <= 0 ||
      (s.page && int(s.page) >= range)) {
    return g;
  }
  int thumb = s.page ? std::max(int(int64_t(track) * s.page / range), 8)
                     : GetSystemMetrics(SM_CXHTHUMB);
  if (thumb > track) return g;
  int avail = track - thumb;
  int span = s.max - std::max(int(s.page) - 1, 0) - s.min;
  int pos = s.tracking ? s.track_pos : s.pos;
  int at = span > 0 ? int(int64_t(avail) * (pos - s.min) / span) : 0;
  g.thumb_pos = arrow + std::clamp(at, 0, avail);
  g.thumb_size = thumb;
  return g;
}

bool BarDisabled(const ScrollState& s) {
  return (s.disabled & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH;
}

Window* BarWindow(HWND hwnd, int bar) {
  Window* w = P().Get(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return w;
}

void ClampScroll(ScrollState& s) {
  if (s.max < s.min) s.max = s.min;
  UINT range = UINT(s.max - s.min + 1);
  if (s.page > range) s.page = range;
  int max_pos = s.max - std::max(int(s.page) - 1, 0);
  s.pos = std::clamp(s.pos, s.min, std::max(max_pos, s.min));
}

void InvalidateBar(Window* w, int bar) {
  RECT r;
  if (!ScrollBarRect(w, bar, &r)) return;
  Invalidate(w, Rgn(r), RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
}

// Shows or hides a window scroll bar; a change of the client area is
// computed at once (WM_NCCALCSIZE, then WM_SIZE) before this returns.
void SetBarVisible(Window* w, int bar, bool show) {
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  bool shown = w->style & bit;
  if (shown == show) return;
  if (show) {
    w->style |= bit;
  } else {
    w->style &= ~bit;
  }
  SetWindowPosImpl(w, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                       SWP_NOACTIVATE);
}

constexpr UINT kSbmEnableArrows = 0x00E4;
constexpr UINT kSbmSetScrollInfo = 0x00E9;
constexpr UINT kSbmGetScrollInfo = 0x00EA;
constexpr UINT kSbmGetScrollBarInfo = 0x00EB;

}  // namespace

namespace user_internal {

void EnsureScrollInfo(Window* w) {
  if (w->sb[SB_HORZ].set || w->sb[SB_VERT].set) return;
  for (ScrollState& s : w->sb) {
    s = ScrollState{};
    s.max = 100;
    s.set = true;
  }
}

bool ScrollBarRect(Window* w, int bar, RECT* out) {
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(w->style & bit)) return false;
  RECT c = w->client;
  OffsetRect(&c, -w->rect.left, -w->rect.top);
  if (bar == SB_VERT) {
    int cx = GetSystemMetrics(SM_CXVSCROLL);
    *out = (w->ex_style & WS_EX_LEFTSCROLLBAR)
               ? RECT{c.left - cx, c.top, c.left, c.bottom}
               : RECT{c.right, c.top, c.right + cx, c.bottom};
  } else {
    *out = RECT{c.left, c.bottom, c.right,
                c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  }
  return !IsRectEmpty(out);
}

void PaintScrollBars(Window* w, HDC dc) {
  RECT vb, hb;
  bool has_v = ScrollBarRect(w, SB_VERT, &vb);
  bool has_h = ScrollBarRect(w, SB_HORZ, &hb);
  for (int bar = 0; bar < 2; ++bar) {
    bool vertical = bar == SB_VERT;
    if (vertical ? !has_v : !has_h) continue;
    RECT r = vertical ? vb : hb;
    ScrollState& s = w->sb[bar];
    int len = vertical ? r.bottom - r.top : r.right - r.left;
    BarGeometry g = Geometry(s, len, BarDisabled(s));
    auto part = [&](int a, int b) {
      return vertical ? RECT{r.left, r.top + a, r.right, r.top + b}
                      : RECT{r.left + a, r.top, r.left + b, r.bottom};
    };
    RECT up = part(0, g.arrow);
    RECT down = part(len - g.arrow, len);
    UINT dis_up = (s.disabled & ESB_DISABLE_LTUP) ? DFCS_INACTIVE : 0;
    UINT dis_down = (s.disabled & ESB_DISABLE_RTDN) ? DFCS_INACTIVE : 0;
    DrawFrameControl(dc, &up, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | dis_up |
                         (s.pressed == 1 ? DFCS_PUSHED | DFCS_FLAT : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL,
                     (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) |
                         dis_down |
                         (s.pressed == 5 ? DFCS_PUSHED | DFCS_FLAT : 0));
    RECT track = part(g.arrow, len - g.arrow);
    HBRUSH track_brush = GetSysColorBrush(COLOR_SCROLLBAR);
    if (g.thumb_size > 0) {
      RECT before = part(g.arrow, g.thumb_pos);
      RECT after = part(g.thumb_pos + g.thumb_size, len - g.arrow);
      FillRect(
          dc, &before,
          s.pressed == 2 ? GetSysColorBrush(COLOR_3DDKSHADOW) : track_brush);
      FillRect(
          dc, &after,
          s.pressed == 4 ? GetSysColorBrush(COLOR_3DDKSHADOW) : track_brush);
      RECT thumb = part(g.thumb_pos, g.thumb_pos + g.thumb_size);
      FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    } else {
      FillRect(dc, &track, track_brush);
    }
  }
  if (has_v && has_h) {
    RECT box{vb.left, hb.top, vb.right, hb.bottom};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  }
}

}  // namespace user_internal

// ---------------------------------------------------------------- calls

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  if (bar == SB_CTL) {
    return int(SendMessageW(hwnd, kSbmSetScrollInfo, redraw, LPARAM(si)));
  }
  WindowSystem& p = P();
  Window* w = BarWindow(hwnd, bar);
  if (!w || !si) return 0;
  EnsureScrollInfo(w);
  ScrollState& s = w->sb[bar];
  if (si->fMask & SIF_RANGE) {
    s.min = si->nMin;
    s.max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) s.page = si->nPage;
  if (si->fMask & SIF_POS) s.pos = si->nPos;
  ClampScroll(s);
  int pos = s.pos;
  if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
    bool needed =
        s.max > s.min && (s.page == 0 || int(s.page) <= s.max - s.min);
    if (needed) {
      s.disabled = ESB_ENABLE_BOTH;
      SetBarVisible(w, bar, true);
    } else if (si->fMask & SIF_DISABLENOSCROLL) {
      s.disabled = ESB_DISABLE_BOTH;
      SetBarVisible(w, bar, true);
    } else {
      SetBarVisible(w, bar, false);
    }
    if (!p.Get(hwnd)) return pos;
  }
  if (redraw) InvalidateBar(w, bar);
  return w->sb[bar].pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  if (bar == SB_CTL)
    return BOOL(SendMessageW(hwnd, kSbmGetScrollInfo, 0, LPARAM(si)));
  Window* w = BarWindow(hwnd, bar);
  if (!w || !si) return FALSE;
  ScrollState& s = w->sb[bar];
  // A scroll-bar style added later brings no information with it.
  if (!s.set) return FALSE;
  if (si->fMask & SIF_RANGE) {
    si->nMin = s.min;
    si->nMax = s.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = s.page;
  if (si->fMask & SIF_POS) si->nPos = s.pos;
  if (si->fMask & SIF_TRACKPOS)
    si->nTrackPos = s.tracking ? s.track_pos : s.pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SCROLLINFO old;
  old.fMask = SIF_POS;
  GetScrollInfo(hwnd, bar, &old);
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &si)) {
    if (min) *min = 0;
    if (max) *max = 0;
    return FALSE;
  }
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return FALSE;
  if (bar == SB_BOTH || bar == SB_HORZ) {
    SetBarVisible(w, SB_HORZ, show);
    if (!p.Get(hwnd)) return FALSE;
  }
  if (bar == SB_BOTH || bar == SB_VERT) SetBarVisible(w, SB_VERT, show);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Window* w = P().Get(hwnd);
  if (!w) return FALSE;
  arrows &= ESB_DISABLE_BOTH;
  if (bar == UINT(SB_CTL)) {
    // The control keeps its own state; enabling or disabling both arrows
    // enables or disables the control window.
    // The window is enabled again even when only it was disabled.
    if (Fold(w->cls->name) != u"SCROLLBAR") return FALSE;
    bool changed = SendMessageW(hwnd, kSbmEnableArrows, arrows, 0) != 0;
    if (arrows == ESB_DISABLE_BOTH || arrows == ESB_ENABLE_BOTH) {
      bool enable = arrows == ESB_ENABLE_BOTH;
      if (!IsWindowEnabled(hwnd) == enable) {
        EnableWindow(hwnd, enable);
        changed = true;
      }
    }
    return changed;
  }
  if (bar != UINT(SB_BOTH) && bar != UINT(SB_HORZ) && bar != UINT(SB_VERT))
    return FALSE;
  EnsureScrollInfo(w);
  // FALSE when the arrows already are as asked.
  bool changed = false;
  for (int b = 0; b < 2; ++b) {
    if ((bar == UINT(SB_BOTH) || bar == UINT(b)) &&
        w->sb[b].disabled != arrows) {
      w->sb[b].disabled = arrows;
      InvalidateBar(w, b);
      changed = true;
    }
  }
  return changed;
}

BOOL GetScrollBarInfo(HWND hwnd, LONG object_id, SCROLLBARINFO* info) {
  if (!info) return FALSE;
  if (object_id == OBJID_CLIENT) {
    return BOOL(SendMessageW(hwnd, kSbmGetScrollBarInfo, 0, LPARAM(info)));
  }
  int bar = object_id == OBJID_VSCROLL   ? SB_VERT
            : object_id == OBJID_HSCROLL ? SB_HORZ
                                         : -1;
  Window* w = BarWindow(hwnd, bar);
  if (!w) return FALSE;
  bool vertical = bar == SB_VERT;
  RECT r;
  bool shown = ScrollBarRect(w, bar, &r);
  if (!shown) {
    // Where the bar would be: beside the client area.
    RECT c = w->client;
    OffsetRect(&c, -w->rect.left, -w->rect.top);
    r = vertical ? RECT{c.right, c.top, c.right, c.bottom}
                 : RECT{c.left, c.bottom, c.right, c.bottom};
  }
  ScrollState& s = w->sb[bar];
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  BarGeometry g = Geometry(s, len, BarDisabled(s));
  RECT wr = WindowRectScreen(w);
  info->rcScrollBar = r;
  OffsetRect(&info->rcScrollBar, wr.left, wr.top);
  info->dxyLineButton = g.arrow;
  info->xyThumbTop = g.thumb_size ? g.thumb_pos : 0;
  info->xyThumbBottom = g.thumb_size ? g.thumb_pos + g.thumb_size : 0;
  info->reserved = 0;
  std::fill(std::begin(info->rgstate), std::end(info->rgstate), 0);
  if (!shown) info->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
  if (BarDisabled(s)) info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
  if (s.disabled & ESB_DISABLE_LTUP)
    info->rgstate[1] |= STATE_SYSTEM_UNAVAILABLE;
  if (s.disabled & ESB_DISABLE_RTDN)
    info->rgstate[5] |= STATE_SYSTEM_UNAVAILABLE;
  if (!g.thumb_size) info->rgstate[3] |= STATE_SYSTEM_INVISIBLE;
  if (s.pressed >= 1 && s.pressed <= 5)
    info->rgstate[s.pressed] |= STATE_SYSTEM_PRESSED;
  return TRUE;
}

// ---------------------------------------------------------------- tracking

namespace user_internal {

void TrackScrollBar(Window* w, int bar, POINT screen) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  RECT r;
  if (!ScrollBarRect(w, bar, &r)) return;
  ScrollState& s = w->sb[bar];
  if (BarDisabled(s)) return;
  bool vertical = bar == SB_VERT;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  auto along = [&](POINT pt) {
    RECT wr = WindowRectScreen(w);
    return vertical ? pt.y - wr.top - r.top : pt.x - wr.left - r.left;
  };
  auto part_at = [&](int at) {
    BarGeometry g = Geometry(s, len, false);
    if (at < g.arrow) return 1;
    if (at >= len - g.arrow) return 5;
    if (g.thumb_size && at >= g.thumb_pos && at < g.thumb_pos + g.thumb_size)
      return 3;
    if (g.thumb_size && at < g.thumb_pos) return 2;
    if (g.thumb_size) return 4;
    return 0;
  };
  // The part comes from the point given, not from where the cursor is now
  // (another window may lie over the bar and forward its press).
  int part = part_at(along(screen));
  if (part == 0) return;
  if ((part == 1 && (s.disabled & ESB_DISABLE_LTUP)) ||
      (part == 5 && (s.disabled & ESB_DISABLE_RTDN))) {
    return;
  }
  static const WORD kCode[6] = {
      0, SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN};
  SetCapture(h);
  s.pressed = part;
  int grab = 0;
  if (part == 3) {
    BarGeometry g = Geometry(s, len, false);
    s.tracking = true;
    s.track_pos = s.pos;
    grab = along(screen) - g.thumb_pos;
  }
  InvalidateBar(w, bar);
  auto send = [&](WORD code, int pos) {
    Send(w, msg, MAKEWPARAM(code, WORD(pos)), 0);
    return p.Get(h) != nullptr;
  };
  uint64_t next_repeat = UINT64_MAX;
  POINT cursor = screen;
  if (part != 3) {
    if (!send(kCode[part], 0)) return;
    next_repeat = p.backend().Now() + 200;
  }
  bool alive = true;
  for (;;) {
    if (!p.Get(h)) {
      alive = false;
      break;
    }
    if (GetCapture() != h) break;
    uint64_t now = p.backend().Now();
    if (part != 3 && now >= next_repeat) {
      // Arrows and pages repeat while the button stays on their part; a page
      // stops once the thumb has passed the pointer.
      if (part_at(along(cursor)) == part) {
        if (!send(kCode[part], 0)) {
          alive = false;
          break;
        }
        InvalidateBar(w, bar);
        UpdateWindow(h);
      }
      next_repeat = now + 50;
    }
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      uint64_t deadline = next_repeat;
      if (!WaitForInput(deadline)) break;  // nothing more will come
      continue;
    }
    if (CallMsgFilterW(&m, MSGF_SCROLLBAR)) continue;
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      cursor = m.pt;
      if (part == 3) {
        BarGeometry g = Geometry(s, len, false);
        int track = len - 2 * g.arrow;
        int avail = track - g.thumb_size;
        int at =
            std::clamp(along(cursor) - grab - g.arrow, 0, std::max(avail, 0));
        int span = s.max - std::max(int(s.page) - 1, 0) - s.min;
        int pos = s.min + (avail > 0 && span > 0
                               ? int((int64_t(at) * span + avail / 2) / avail)
                               : 0);
        if (pos != s.track_pos) {
          s.track_pos = pos;
          if (!send(SB_THUMBTRACK, pos)) {
            alive = false;
            break;
          }
          InvalidateBar(w, bar);
          UpdateWindow(h);
        }
      }
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (!alive || !p.Get(h)) return;
  if (part == 3) {
    int pos = s.track_pos;
    if (!send(SB_THUMBPOSITION, pos)) return;
    s.tracking = false;
  }
  s.pressed = 0;
  if (!send(SB_ENDSCROLL, 0)) return;
  if (GetCapture() == h) ReleaseCapture();
  InvalidateBar(w, bar);
}

}  // namespace user_internal

}  // namespace qs
