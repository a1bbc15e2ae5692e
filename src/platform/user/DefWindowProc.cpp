// The default window procedure: the classic non-client area (frame, caption
// and its buttons, client edge) with its size computation, hit testing and
// painting, the menu bar's place in it, the modal move and size loop, system
// commands (the menu loops are in MenuLoop.cpp), text, focus and cursor
// defaults.
#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

bool HasThickFrame(DWORD style) { return style & WS_THICKFRAME; }
bool HasDlgFrame(DWORD style, DWORD ex) {
  return (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME);
}
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

int FrameWidth(DWORD style, DWORD ex) {
  if (HasThickFrame(style)) return GetSystemMetrics(SM_CXFRAME);
  if (HasDlgFrame(style, ex)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_BORDER) return 1;
  return 0;
}

int CaptionHeight(DWORD ex) {
  return GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION
                                                  : SM_CYCAPTION);
}

struct CaptionButtons {
  RECT close{}, max{}, min{};
  bool has_close = false, has_max = false, has_min = false;
};

// Caption button rectangles in window coordinates.
CaptionButtons Buttons(const Window* w) {
  CaptionButtons b;
  if (!HasCaption(w->style) || !(w->style & WS_SYSMENU)) return b;
  int width = w->rect.right - w->rect.left;
  int f = FrameWidth(w->style, w->ex_style);
  bool tool = w->ex_style & WS_EX_TOOLWINDOW;
  int bw =
      (tool ? GetSystemMetrics(SM_CXSMSIZE) : GetSystemMetrics(SM_CXSIZE)) - 2;
  int bh = CaptionHeight(w->ex_style) - 5;
  int top = f + 2;
  b.close = RECT{width - f - 2 - bw, top, width - f - 2, top + bh};
  b.has_close = true;
  if (!tool && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
    b.max = RECT{b.close.left - 2 - bw, top, b.close.left - 2, top + bh};
    b.min = RECT{b.max.left - bw, top, b.max.left, top + bh};
    b.has_max = b.has_min = true;
  }
  return b;
}

HFONT CaptionFont(bool small) {
  NONCLIENTMETRICSW m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return CreateFontIndirectW(small ? &m.lfSmCaptionFont : &m.lfCaptionFont);
}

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

}  // namespace

namespace user_internal {

LRESULT DefNcCalcSize(Window* w, bool calc_valid, RECT* rects) {
  (void)calc_valid;
  RECT& r = rects[0];
  DWORD style = w->style;
  DWORD ex = w->ex_style;
  int f = FrameWidth(style, ex);
  InflateRect(&r, -f, -f);
  if (HasCaption(style)) r.top += CaptionHeight(ex);
  if (!(style & WS_CHILD) && w->menu)
    r.top += MenuBarHeight(w, r.right - r.left);
  if (ex & WS_EX_CLIENTEDGE) {
    InflateRect(&r, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  } else if (ex & WS_EX_STATICEDGE) {
    InflateRect(&r, -1, -1);
  }
  if ((style & WS_VSCROLL) &&
      r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL)) {
    if (ex & WS_EX_LEFTSCROLLBAR) {
      r.left += GetSystemMetrics(SM_CXVSCROLL);
    } else {
      r.right -= GetSystemMetrics(SM_CXVSCROLL);
    }
  }
  if ((style & WS_HSCROLL) &&
      r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL)) {
    r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  }
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return 0;
}

bool MenuBarRect(Window* w, RECT* out) {
  if ((w->style & WS_CHILD) || !GetMenu(w->hwnd)) return false;
  int width = w->rect.right - w->rect.left;
  int f = FrameWidth(w->style, w->ex_style);
  int top = f + (HasCaption(w->style) ? CaptionHeight(w->ex_style) : 0);
  int h = MenuBarHeight(w, width - 2 * f);
  *out = RECT{f, top, width - f, top + h};
  return h > 0;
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

LRESULT DefNcHitTest(Window* w, POINT pt) {
  RECT wr = WindowRectScreen(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  RECT cr = ClientRectScreen(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  POINT p{pt.x - wr.left, pt.y - wr.top};
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  DWORD style = w->style;
  DWORD ex = w->ex_style;
  int f = FrameWidth(style, ex);
  if (f > 0) {
    RECT inner = r;
    InflateRect(&inner, -f, -f);
    if (!PtInRect(&inner, p)) {
      if (!HasThickFrame(style) || (style & WS_MAXIMIZE)) return HTBORDER;
      int cs = GetSystemMetrics(SM_CXSIZE);
      if (p.y < inner.top) {
        if (p.x < r.left + cs) return HTTOPLEFT;
        if (p.x >= r.right - cs) return HTTOPRIGHT;
        return HTTOP;
      }
      if (p.y >= inner.bottom) {
        if (p.x < r.left + cs) return HTBOTTOMLEFT;
        if (p.x >= r.right - cs) return HTBOTTOMRIGHT;
        return HTBOTTOM;
      }
      if (p.x < inner.left) {
        if (p.y < r.top + cs) return HTTOPLEFT;
        if (p.y >= r.bottom - cs) return HTBOTTOMLEFT;
        return HTLEFT;
      }
      if (p.y < r.top + cs) return HTTOPRIGHT;
      if (p.y >= r.bottom - cs) return HTBOTTOMRIGHT;
      return HTRIGHT;
    }
    r = inner;
  }
  if (HasCaption(style)) {
    int ch = CaptionHeight(ex);
    if (p.y < r.top + ch) {
      CaptionButtons b = Buttons(w);
      if (b.has_close && PtInRect(&b.close, p)) return HTCLOSE;
      if (b.has_max && PtInRect(&b.max, p)) return HTMAXBUTTON;
      if (b.has_min && PtInRect(&b.min, p)) return HTMINBUTTON;
      if ((style & WS_SYSMENU) && !(ex & WS_EX_TOOLWINDOW) &&
          p.x < r.left + GetSystemMetrics(SM_CXSIZE)) {
        return HTSYSMENU;
      }
      return HTCAPTION;
    }
    r.top += ch;
  }
  if (RECT mb; MenuBarRect(w, &mb) && PtInRect(&mb, p)) return HTMENU;
  RECT vb, hb;
  bool has_v = ScrollBarRect(w, SB_VERT, &vb);
  bool has_h = ScrollBarRect(w, SB_HORZ, &hb);
  if (has_v && PtInRect(&vb, p)) return HTVSCROLL;
  if (has_h && PtInRect(&hb, p)) return HTHSCROLL;
  if (has_v && has_h) {
    RECT box{vb.left, hb.top, vb.right, hb.bottom};
    if (PtInRect(&box, p)) return HasThickFrame(style) ? HTSIZE : HTNOWHERE;
  }
  return HTNOWHERE;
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

void PaintFrame(Window* w, HDC dc, bool active) {
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  DWORD style = w->style;
  DWORD ex = w->ex_style;
  if (HasThickFrame(style)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    int band = GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXEDGE);
    HBRUSH b =
        GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    for (int i = 0; i < band; ++i) {
      FrameRect(dc, &r, b);
      InflateRect(&r, -1, -1);
    }
  } else if (HasDlgFrame(style, ex)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    InflateRect(&r, -1, -1);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (HasCaption(style)) {
    int ch = CaptionHeight(ex);
    RECT cap{r.left, r.top, r.right, r.top + ch - 1};
    RECT line{r.left, r.top + ch - 1, r.right, r.top + ch};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    COLORREF c1 =
        GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF c2 = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION
                                     : COLOR_GRADIENTINACTIVECAPTION);
    TRIVERTEX v[2];
    v[0].x = cap.left;
    v[0].y = cap.top;
    v[0].Red = uint16_t(GetRValue(c1) << 8);
    v[0].Green = uint16_t(GetGValue(c1) << 8);
    v[0].Blue = uint16_t(GetBValue(c1) << 8);
    v[1].x = cap.right;
    v[1].y = cap.bottom;
    v[1].Red = uint16_t(GetRValue(c2) << 8);
    v[1].Green = uint16_t(GetGValue(c2) << 8);
    v[1].Blue = uint16_t(GetBValue(c2) << 8);
    GRADIENT_RECT gr{0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
    CaptionButtons b = Buttons(w);
    int text_right = cap.right - 2;
    if (b.has_close) {
      DrawFrameControl(dc, &b.close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
      text_right = b.close.left - 2;
    }
    if (b.has_max) {
      DrawFrameControl(
          dc, &b.max, DFC_CAPTION,
          ((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
              ((style & WS_MAXIMIZEBOX) ? 0 : DFCS_INACTIVE));
      DrawFrameControl(
          dc, &b.min, DFC_CAPTION,
          DFCS_CAPTIONMIN | ((style & WS_MINIMIZEBOX) ? 0 : DFCS_INACTIVE));
      text_right = b.min.left - 2;
    }
    int text_left = cap.left + 2;
    HICON icon = w->icon_small ? w->icon_small : w->cls->icon;
    if ((style & WS_SYSMENU) && !(ex & WS_EX_TOOLWINDOW) && icon) {
      int s = GetSystemMetrics(SM_CXSMICON);
      DrawIconEx(dc, cap.left + 2, cap.top + (ch - 1 - s) / 2, icon, s, s, 0,
                 nullptr, DI_NORMAL);
      text_left += s + 2;
    }
    if (!w->text.empty()) {
      HFONT font = CaptionFont(ex & WS_EX_TOOLWINDOW);
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT
                                          : COLOR_INACTIVECAPTIONTEXT));
      RECT tr{text_left, cap.top, text_right, cap.bottom};
      DrawTextW(dc, w->text.c_str(), int(w->text.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      SelectObject(dc, old);
      DeleteObject(font);
    }
    r.top += ch;
  }
  if (!(style & WS_CHILD) && w->menu) PaintMenuBar(w, dc);
  if (ex & WS_EX_CLIENTEDGE) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else if (ex & WS_EX_STATICEDGE) {
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  PaintScrollBars(w, dc);
}

void RedrawFrame(Window* w) {
  if (!IsVisibleChain(w) || w->redraw_off) return;
  HDC dc = GetWindowDC(w->hwnd);
  if (!dc) return;
  PaintFrame(w, dc, w->nc_active);
  ReleaseDC(w->hwnd, dc);
}

}  // namespace user_internal

// ---------------------------------------------------------------- scroll bars

namespace {

Window* BarWindow(HWND hwnd, int bar) {
  Window* w = P().Get(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return w;
}

// A window's two scroll bars get their information together, each with the
// range 0 to 100, the first time either is set up.
void EnsureScrollInfo(Window* w) {
  if (w->sb[SB_HORZ].set || w->sb[SB_VERT].set) return;
  for (ScrollState& s : w->sb) {
    s = ScrollState{};
    s.max = 100;
    s.set = true;
  }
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
    if (Fold(w->cls->name) != u"SCROLLBAR") return FALSE;
    if (!SendMessageW(hwnd, kSbmEnableArrows, arrows, 0)) return FALSE;
    if (arrows == ESB_DISABLE_BOTH || arrows == ESB_ENABLE_BOTH) {
      EnableWindow(hwnd, arrows == ESB_ENABLE_BOTH);
    }
    return TRUE;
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

// ---------------------------------------------------------------- move/size

void MoveSizeLoop(Window* w, WPARAM cmd, POINT screen) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  bool move = (cmd & 0xFFF0) == SC_MOVE;
  UINT edge = UINT(cmd & 0x000F);
  if (w->style & WS_MAXIMIZE) return;
  if (!move && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  RECT orig = WindowRectScreen(w);
  if (HasHooks(WH_CBT) &&
      CallHooks(WH_CBT, HCBT_MOVESIZE, WPARAM(h), LPARAM(&orig))) {
    return;
  }
  MINMAXINFO mmi{};
  if (!move) {
    FillMinMax(w, &mmi);
    Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    if (!p.Get(h)) return;
  }
  SetCapture(h);
  Send(w, WM_ENTERSIZEMOVE, 0, 0);
  if (!p.Get(h)) return;
  POINT parent_origin = w->parent ? ClientOrigin(w->parent) : POINT{};
  auto apply = [&](RECT r) {
    SetWindowPos(h, nullptr, r.left - parent_origin.x, r.top - parent_origin.y,
                 r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (p.Get(h)) UpdateWindow(h);
  };
  bool left =
      edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  bool right =
      edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT ||
                edge == WMSZ_BOTTOMRIGHT;
  for (;;) {
    if (!p.Get(h) || GetCapture() != h) break;
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!WaitForInput(UINT64_MAX)) break;
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      int dx = m.pt.x - screen.x;
      int dy = m.pt.y - screen.y;
      RECT r = orig;
      if (move) {
        OffsetRect(&r, dx, dy);
        Send(w, WM_MOVING, 0, LPARAM(&r));
      } else {
        if (left)
          r.left = std::clamp<LONG>(orig.left + dx,
                                    orig.right - mmi.ptMaxTrackSize.x,
                                    orig.right - mmi.ptMinTrackSize.x);
        if (right)
          r.right = std::clamp<LONG>(orig.right + dx,
                                     orig.left + mmi.ptMinTrackSize.x,
                                     orig.left + mmi.ptMaxTrackSize.x);
        if (top)
          r.top = std::clamp<LONG>(orig.top + dy,
                                   orig.bottom - mmi.ptMaxTrackSize.y,
                                   orig.bottom - mmi.ptMinTrackSize.y);
        if (bottom)
          r.bottom = std::clamp<LONG>(orig.bottom + dy,
                                      orig.top + mmi.ptMinTrackSize.y,
                                      orig.top + mmi.ptMaxTrackSize.y);
        Send(w, WM_SIZING, edge, LPARAM(&r));
      }
      if (!p.Get(h)) break;
      apply(r);
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      if (m.wParam == WPARAM(VK_ESCAPE)) {
        apply(orig);
        break;
      }
      if (m.wParam == WPARAM(VK_RETURN)) break;
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (!p.Get(h)) return;
  if (GetCapture() == h) ReleaseCapture();
  Send(w, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace user_internal

// ---------------------------------------------------------------- defaults

namespace {

void TrackCaptionButton(Window* w, LRESULT hit) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  SetCapture(h);
  bool over = true;
  for (;;) {
    if (!p.Get(h) || GetCapture() != h) return;
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!WaitForInput(UINT64_MAX)) break;
      continue;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      over = DefNcHitTest(w, m.pt) == hit;
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      over = DefNcHitTest(w, m.pt) == hit;
      break;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (!p.Get(h)) return;
  if (GetCapture() == h) ReleaseCapture();
  if (!over) return;
  WPARAM cmd = hit == HTCLOSE             ? SC_CLOSE
               : hit == HTMINBUTTON       ? SC_MINIMIZE
               : (w->style & WS_MAXIMIZE) ? SC_RESTORE
                                          : SC_MAXIMIZE;
  POINT pt = p.input.cursor;
  Send(w, WM_SYSCOMMAND, cmd, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
}

LRESULT SysCommand(Window* w, WPARAM wp, LPARAM lp) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SYSCOMMAND, wp, lp)) return 0;
  if (!p.Get(h)) return 0;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (wp & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE:
      MoveSizeLoop(w, wp, pt);
      return 0;
    case SC_VSCROLL:
      TrackScrollBar(w, SB_VERT, pt);
      return 0;
    case SC_HSCROLL:
      TrackScrollBar(w, SB_HORZ, pt);
      return 0;
    case SC_CLOSE:
      Send(w, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(h, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(h, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(h, SW_RESTORE);
      return 0;
    case SC_MOUSEMENU:
      MouseMenu(w, wp & 0x000F, pt);
      return 0;
    case SC_KEYMENU:
      KeyMenu(TopLevelOf(w), WPARAM(lp));
      return 0;
    default:
      return 0;
  }
}

LRESULT DefImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      if (lp) {
        if (unicode) {
          auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
          if (cs->lpszName) w->text = cs->lpszName;
        } else {
          auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
          if (cs->lpszName) w->text = Utf8ToUtf16(cs->lpszName);
        }
      }
      // Window scroll bars asked for at creation start with a range of 100.
      if (w->style & (WS_HSCROLL | WS_VSCROLL)) EnsureScrollInfo(w);
      return TRUE;
    }
    case WM_NCCALCSIZE:
      if (wp) {
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
        return DefNcCalcSize(w, true, params->rgrc);
      } else if (lp) {
        return DefNcCalcSize(w, false, reinterpret_cast<RECT*>(lp));
      }
      return 0;
    case WM_NCHITTEST:
      return DefNcHitTest(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCPAINT: {
      if (!IsVisibleChain(w)) return 0;
      // The DC takes over the region it is given; the caller keeps its own.
      HRGN rgn = reinterpret_cast<HRGN>(wp);
      bool part = reinterpret_cast<uintptr_t>(rgn) > 1;
      if (part) {
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, rgn, nullptr, RGN_COPY);
        rgn = copy;
      }
      HDC dc = GetDCEx(
          hwnd, rgn, DCX_WINDOW | DCX_USESTYLE | (part ? DCX_INTERSECTRGN : 0));
      if (dc) {
        PaintFrame(w, dc, w->nc_active);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_NCACTIVATE:
      w->nc_active = wp != 0;
      if (!w->redraw_off) RedrawFrame(w);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) {
        // Back from another program, the focus returns to the window that
        // had it; else the window itself takes it.
        Window* f = p.Get(p.input.app_focus);
        if (f && f != w && IsDescendant(w, f)) {
          SetFocus(f->hwnd);
          if (p.input.focus == f->hwnd || !p.Get(hwnd)) return 0;
        }
        SetFocus(hwnd);
      }
      return 0;
    case WM_SETTEXT: {
      if (lp) {
        w->text = unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                          : Utf8ToUtf16(reinterpret_cast<LPCSTR>(lp));
      } else {
        w->text.clear();
      }
      if (IsTopLevel(w)) p.backend().SetDisplayWindowTitle(hwnd, w->text);
      // The caption is repainted directly, unless redrawing is off.
      if (HasCaption(w->style)) RedrawFrame(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      if (unicode) {
        size_t n = std::min(w->text.size(), size_t(wp - 1));
        auto* out = reinterpret_cast<char16_t*>(lp);
        std::copy_n(w->text.data(), n, out);
        out[n] = 0;
        return LRESULT(n);
      }
      std::string a = Utf16ToUtf8(w->text);
      size_t n = std::min(a.size(), size_t(wp - 1));
      while (n > 0 && n < a.size() && (uint8_t(a[n]) & 0xC0) == 0x80) --n;
      auto* out = reinterpret_cast<char*>(lp);
      std::memcpy(out, a.data(), n);
      out[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      return unicode ? LRESULT(w->text.size())
                     : LRESULT(Utf16ToUtf8(w->text).size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = w->cls->background;
      if (!b) return 0;
      uintptr_t v = reinterpret_cast<uintptr_t>(b);
      if (v > 0 && v <= 31) b = GetSysColorBrush(int(v - 1));
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      return 1;
    }
    case WM_WINDOWPOSCHANGING: {
      // Sizable and overlapped windows keep to their tracking limits, which
      // the window may set in WM_GETMINMAXINFO.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos->flags & SWP_NOSIZE) return 0;
      if (!(w->style & WS_THICKFRAME) && (w->style & (WS_POPUP | WS_CHILD)))
        return 0;
      MINMAXINFO mmi;
      FillMinMax(w, &mmi);
      Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
      if (!p.Get(hwnd)) return 0;
      pos->cx = std::min(pos->cx, int(mmi.ptMaxTrackSize.x));
      pos->cy = std::min(pos->cy, int(mmi.ptMaxTrackSize.y));
      if (!(w->style & WS_MINIMIZE)) {
        pos->cx = std::max(pos->cx, int(mmi.ptMinTrackSize.x));
        pos->cy = std::max(pos->cy, int(mmi.ptMinTrackSize.y));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (!(pos->flags & SWP_NOCLIENTMOVE)) {
        Send(w, WM_MOVE, 0,
             MAKELPARAM(WORD(w->client.left), WORD(w->client.top)));
        if (!p.Get(hwnd)) return 0;
      }
      if (!(pos->flags & SWP_NOCLIENTSIZE)) {
        WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                 : SIZE_RESTORED;
        Send(w, WM_SIZE, kind,
             MAKELPARAM(WORD(w->client.right - w->client.left),
                        WORD(w->client.bottom - w->client.top)));
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      return SysCommand(w, wp, lp);
    case WM_NCLBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      LRESULT hit = LRESULT(wp);
      if (hit == HTCAPTION) {
        Window* top = TopLevelOf(w);
        if (p.input.active != top->hwnd &&
            !(top->ex_style & WS_EX_NOACTIVATE)) {
          Activate(top, true);
          if (!p.Get(hwnd)) return 0;
        }
        Send(w, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp);
      } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        Send(w, WM_SYSCOMMAND, SC_SIZE + WPARAM(hit - HTLEFT + WMSZ_LEFT), lp);
      } else if (hit == HTVSCROLL) {
        Send(w, WM_SYSCOMMAND, SC_VSCROLL + HTVSCROLL, lp);
      } else if (hit == HTHSCROLL) {
        Send(w, WM_SYSCOMMAND, SC_HSCROLL + HTHSCROLL, lp);
      } else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) {
        TrackCaptionButton(w, hit);
      } else if ((hit == HTMENU && GetMenu(hwnd)) ||
                 (hit == HTSYSMENU && (w->style & WS_SYSMENU))) {
        // A press on a window without a menu bar opens nothing.
        Send(w, WM_SYSCOMMAND, SC_MOUSEMENU + WPARAM(hit), lp);
      }
      (void)pt;
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (LRESULT(wp) == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
        Send(w, WM_SYSCOMMAND,
             (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lp);
      } else if (LRESULT(wp) == HTSYSMENU && (w->style & WS_SYSMENU)) {
        Send(w, WM_SYSCOMMAND, SC_CLOSE, lp);
      } else if (LRESULT(wp) == HTVSCROLL || LRESULT(wp) == HTHSCROLL ||
                 LRESULT(wp) == HTCLOSE || LRESULT(wp) == HTMINBUTTON ||
                 LRESULT(wp) == HTMAXBUTTON) {
        // A quick second press on a scroll bar or a caption button acts as
        // a press of its own.
        return DefImpl(hwnd, WM_NCLBUTTONDOWN, wp, lp, unicode);
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(hwnd, &pt);
      Send(w, WM_CONTEXTMENU, WPARAM(hwnd), MAKELPARAM(WORD(pt.x), WORD(pt.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      Send(w, WM_CONTEXTMENU, WPARAM(hwnd), lp);
      return 0;
    case WM_CONTEXTMENU:
      if (!(w->style & WS_CHILD) && lp != LPARAM(-1)) {
        // The caption's context menu is the system menu.
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        LRESULT hit = HitTest(w, pt);
        if (!p.Get(hwnd)) return 0;
        if (hit == HTCAPTION || hit == HTSYSMENU) TrackSystemMenu(w, pt, false);
        return 0;
      }
      [[fallthrough]];
    case WM_MOUSEWHEEL:
      return PassWheelOn(w, wp, lp, unicode);
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent) {
        LRESULT r = Send(w->parent, msg, wp, lp, unicode);
        if (r) return r;
      }
      return (TopLevelOf(w)->ex_style & WS_EX_NOACTIVATE) ? MA_NOACTIVATE
                                                          : MA_ACTIVATE;
    case WM_SETCURSOR: {
      if ((w->style & WS_CHILD) && w->parent &&
          Send(w->parent, msg, wp, lp, unicode)) {
        return TRUE;
      }
      LRESULT hit = LRESULT(int16_t(LOWORD(uintptr_t(lp))));
      UINT mouse = HIWORD(uintptr_t(lp));
      if (hit == HTERROR) {
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN ||
            mouse == WM_MBUTTONDOWN) {
          MessageBeep(0);
        }
        return FALSE;
      }
      int shape = IDC_ARROW;
      switch (hit) {
        case HTCLIENT:
          if (w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
          }
          return FALSE;
        case HTLEFT:
        case HTRIGHT:
          shape = IDC_SIZEWE;
          break;
        case HTTOP:
        case HTBOTTOM:
          shape = IDC_SIZENS;
          break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          shape = IDC_SIZENWSE;
          break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          shape = IDC_SIZENESW;
          break;
        default:
          break;
      }
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(shape)));
      return TRUE;
    }
    case WM_KEYUP:
      if (wp == WPARAM(VK_APPS)) {
        Send(w, WM_CONTEXTMENU, WPARAM(hwnd), LPARAM(-1));
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == WPARAM(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000)) {
        Send(w, WM_CONTEXTMENU, WPARAM(hwnd), LPARAM(-1));
      } else if (wp == WPARAM(VK_F4) && (lp & (LPARAM(1) << 29))) {
        PostMessageW(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      if (MenuSwallowsKeyUp(wp)) return 0;
      if ((wp == WPARAM(VK_MENU) && p.input.alt_alone) ||
          (wp == WPARAM(VK_F10) && !(GetKeyState(VK_SHIFT) & 0x8000))) {
        p.input.alt_alone = false;
        if (!GetCapture()) Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      if (lp & (LPARAM(1) << 29)) {
        Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wp));
      }
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SETREDRAW:
      // Off: nothing paints and invalidations are dropped; on: painting
      // resumes without a repaint (the caller invalidates).
      w->redraw_off = wp == 0;
      if (w->redraw_off) {
        w->update.Clear();
        w->erase = w->ncpaint = w->internal_paint = false;
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      bool window_bg = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
      if (msg == WM_CTLCOLORSCROLLBAR)
        return LRESULT(GetSysColorBrush(COLOR_SCROLLBAR));
      return LRESULT(
          GetSysColorBrush(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if ((lp & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
      if (lp & PRF_NONCLIENT) PaintFrame(w, dc, w->nc_active);
      POINT co{w->client.left - w->rect.left, w->client.top - w->rect.top};
      POINT old;
      OffsetViewportOrgEx(dc, co.x, co.y, &old);
      if (lp & PRF_ERASEBKGND) Send(w, WM_ERASEBKGND, wp, 0);
      if (lp & PRF_CLIENT) Send(w, WM_PRINTCLIENT, wp, lp);
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
      return 0;
    }
    case WM_GETICON:
      return LRESULT(wp == ICON_SMALL ? w->icon_small : w->icon_big);
    case WM_SETICON: {
      HICON old = wp == ICON_SMALL ? w->icon_small : w->icon_big;
      (wp == ICON_SMALL ? w->icon_small : w->icon_big) =
          reinterpret_cast<HICON>(lp);
      if (IsTopLevel(w)) {
        P().backend().SetDisplayWindowIcon(hwnd, w->icon_big, w->icon_small);
      }
      return LRESULT(old);
    }
    default:
      return 0;
  }
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefImpl(hwnd, msg, wp, lp, true);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefImpl(hwnd, msg, wp, lp, false);
}

}  // namespace qs
