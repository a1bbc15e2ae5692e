// The classic non-client area: the frame, the caption with its icon, text
// and buttons, the client edge, and where the menu bar and the window scroll
// bars go in it; its size (WM_NCCALCSIZE), hit testing and painting; the
// default handling of presses on it, the caption buttons' tracking, system
// commands and the modal move and size loop. The menu loops are in
// MenuLoop.cpp, the window scroll bars in WindowScrollBars.cpp.
#include <algorithm>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

bool HasThickFrame(DWORD style) { return style & WS_THICKFRAME; }
bool HasDlgFrame(DWORD style, DWORD ex) {
  return (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME);
}
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present; a plain AND
// would take a window with only a thin border for a captioned one.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The order of the tests matters: a captioned window carries the WS_DLGFRAME bit, so the sizing
// frame has to be tested first. Layout, hit testing and the button positions all use this width
// and must agree on it.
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

// A rectangle is meaningful only when its flag is set. The maximize and minimize flags are set as
// a pair, so PaintFrame tests has_max alone before it draws both.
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
  // Laid out from the right edge inwards. With a width of 200, a frame of 4, bw 16 and bh 14,
  // close spans x 178 to 194, maximize 160 to 176 and minimize 144 to 160, all from y 6 to 20.
  b.close = RECT{width - f - 2 - bw, top, width - f - 2, top + bh};
  b.has_close = true;
  // Either box style brings both buttons; PaintFrame draws the one without its style as inactive.
  // A tool window gets only the close button.
  if (!tool && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
    b.max = RECT{b.close.left - 2 - bw, top, b.close.left - 2, top + bh};
    b.min = RECT{b.max.left - bw, top, b.max.left, top + bh};
    b.has_max = b.has_min = true;
  }
  return b;
}

// Makes a new font on each call, which the caller has to delete.
HFONT CaptionFont(bool small) {
  NONCLIENTMETRICSW m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return CreateFontIndirectW(small ? &m.lfSmCaptionFont : &m.lfCaptionFont);
}

}  // namespace

namespace user_internal {

// Takes the window rectangle in rects[0] and cuts it down in place to the client rectangle, from
// the outside in: frame, caption, menu bar, edge, scroll bars. Each step works on what the one
// before it left, so the order is part of the result.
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
  // A bar takes its strip only if the remaining area is at least as large as the bar; otherwise
  // the client area keeps the space.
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
  // A window smaller than its own frame would come out inverted. One 6 wide with a frame of 4
  // gives left 4 and right 2, and right is then raised to 4 for an empty client area.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return 0;
}

// Gives the bar in window coordinates. On the early false return out is left untouched; with a bar
// of zero height it is written, but the result is still false.
bool MenuBarRect(Window* w, RECT* out) {
  if ((w->style & WS_CHILD) || !GetMenu(w->hwnd)) return false;
  int width = w->rect.right - w->rect.left;
  int f = FrameWidth(w->style, w->ex_style);
  int top = f + (HasCaption(w->style) ? CaptionHeight(w->ex_style) : 0);
  // The width inside the frame is the one DefNcCalcSize passes as well, so both get the height for
  // the same width.
  int h = MenuBarHeight(w, width - 2 * f);
  *out = RECT{f, top, width - f, top + h};
  return h > 0;
}

// Takes a screen point and tests the client area first, so everything after that deals with
// non-client parts only. From there on p and r are relative to the window's top left corner.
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
      // Only a sizing frame on a window that is not maximized gives edge codes; other frames give
      // HTBORDER, which OnNcLButtonDown ignores.
      if (!HasThickFrame(style) || (style & WS_MAXIMIZE)) return HTBORDER;
      // Corners reach further along the edge than the frame is thick, so they are easier to grab.
      // With a frame of 4 and cs 18, the points (10, 2) and (2, 10) are both top left, while (30,
      // 2) is plain top.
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
      // The point is outside inner but not above, below or left of it, so it can only be on the
      // right side.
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
  // With both bars shown, the square where they meet belongs to neither: it takes its columns from
  // the vertical bar and its rows from the horizontal one.
  if (has_v && has_h) {
    RECT box{vb.left, hb.top, vb.right, hb.bottom};
    if (PtInRect(&box, p)) return HasThickFrame(style) ? HTSIZE : HTNOWHERE;
  }
  return HTNOWHERE;
}

void PaintFrame(Window* w, HDC dc, bool active) {
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  DWORD style = w->style;
  DWORD ex = w->ex_style;
  if (HasThickFrame(style)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // BF_ADJUST has already moved r inside the raised edge, so the rings fill only the rest of the
    // frame. With SM_CXFRAME 4 and SM_CXEDGE 2 that is two rings, 4 pixels in all, as FrameWidth
    // reports.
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
    // The gradient leaves out the last row of the caption height, which is a separating line in
    // the button face colour.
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
    // TRIVERTEX channels are 16 bits wide with the colour in the high byte, so 0x80 becomes
    // 0x8000.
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
    // The text ends 2 pixels before the leftmost button drawn, so this limit moves left as buttons
    // are added.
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
    // The window's own small icon wins over the class icon. With neither, the text starts at the
    // left end of the caption.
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
      // The old font goes back first, because a GDI object must not be deleted while it is
      // selected into a DC.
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

// Paints the frame at once through a window DC, without waiting for WM_NCPAINT, in the active
// state last stored in nc_active.
void RedrawFrame(Window* w) {
  if (!IsVisibleChain(w) || w->redraw_off) return;
  HDC dc = GetWindowDC(w->hwnd);
  if (!dc) return;
  PaintFrame(w, dc, w->nc_active);
  ReleaseDC(w->hwnd, dc);
}

// ---------------------------------------------------------------- move/size

void MoveSizeLoop(Window* w, WPARAM cmd, POINT screen) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  // The low four bits are not part of the command. For sizing they hold the edge: 0xF008 is
  // SC_SIZE with WMSZ_BOTTOMRIGHT.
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
  // The default limits are filled in first, then the window may change them. Only sizing uses
  // them.
  if (!move) {
    FillMinMax(w, &mmi);
    Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    // Sending runs the window's own code, which may destroy the window, so the handle is looked up
    // again before w is used. The same check follows the later calls.
    if (!p.Get(h)) return;
  }
  SetCapture(h);
  Send(w, WM_ENTERSIZEMOVE, 0, 0);
  if (!p.Get(h)) return;
  // The drag is reckoned in screen coordinates, but SetWindowPos places a child relative to its
  // parent's client area. With the parent's origin at x 100, a left edge at 130 is passed as 30.
  POINT parent_origin = w->parent ? ClientOrigin(w->parent) : POINT{};
  auto apply = [&](RECT r) {
    SetWindowPos(h, nullptr, r.left - parent_origin.x, r.top - parent_origin.y,
                 r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_PAINT is held back while other messages are queued, so painting here lets the contents
    // keep up with the drag.
    if (p.Get(h)) UpdateWindow(h);
  };
  // A corner sets two of these flags. They hold only for sizing: a move from the caption carries
  // HTCAPTION, 2, in the low bits, the same number as WMSZ_RIGHT.
  bool left =
      edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  bool right =
      edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT ||
                edge == WMSZ_BOTTOMRIGHT;
  for (;;) {
    // Losing the capture to another window ends the drag, and the window stays where it was last
    // placed.
    if (!p.Get(h) || GetCapture() != h) break;
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!WaitForInput(UINT64_MAX)) break;
      continue;
    }
    if (m.message == WM_QUIT) {
      // The quit message has been taken off the queue, so it is posted again for the outer message
      // loop to find.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      // Offsets count from the starting point and apply to the starting rectangle, not to the last
      // one, so neither rounding nor clamping adds up over many moves.
      int dx = m.pt.x - screen.x;
      int dy = m.pt.y - screen.y;
      RECT r = orig;
      if (move) {
        OffsetRect(&r, dx, dy);
        Send(w, WM_MOVING, 0, LPARAM(&r));
      } else {
        // The opposite edge stays fixed and the limits are measured from it. With left 100, right
        // 300 and a minimum width of 120, dragging the left edge by 150 asks for 250 and is held
        // at 180.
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
        // The window may change r while it handles the message, and the changed rectangle is the
        // one applied.
        Send(w, WM_SIZING, edge, LPARAM(&r));
      }
      if (!p.Get(h)) break;
      apply(r);
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // Escape puts the starting rectangle back and Return keeps the current one. Other key
      // presses are swallowed, so they do not reach the focus window during the drag.
      if (m.wParam == WPARAM(VK_ESCAPE)) {
        apply(orig);
        break;
      }
      if (m.wParam == WPARAM(VK_RETURN)) break;
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    // Timers, painting and other messages still run during the loop. Their handlers may destroy
    // the window or take the capture, which the top of the loop checks.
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

// A press on a caption button: the button acts when the press ends over it.
void TrackCaptionButton(Window* w, LRESULT hit) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  SetCapture(h);
  bool over = true;
  for (;;) {
    // If the window goes away or the capture is lost, the press is dropped without a command.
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
      // The release point decides, so sliding off the button and back on still counts, while
      // letting go elsewhere cancels.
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
  // HTMAXBUTTON serves both ways: it restores a maximized window and maximizes any other.
  WPARAM cmd = hit == HTCLOSE             ? SC_CLOSE
               : hit == HTMINBUTTON       ? SC_MINIMIZE
               : (w->style & WS_MAXIMIZE) ? SC_RESTORE
                                          : SC_MAXIMIZE;
  POINT pt = p.input.cursor;
  // Each coordinate is packed into 16 bits and OnSysCommand reads it back as signed, so -5 on a
  // screen left of the primary one travels as 0xFFFB and returns as -5.
  Send(w, WM_SYSCOMMAND, cmd, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
}

}  // namespace

namespace user_internal {

LRESULT OnSysCommand(Window* w, WPARAM wp, LPARAM lp) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  // A nonzero answer from a hook cancels the command.
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SYSCOMMAND, wp, lp)) return 0;
  if (!p.Get(h)) return 0;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // The low four bits carry an edge or a hit code and are masked off here; the move and size loop
  // and the mouse menu read them from wp themselves.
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
      // This only asks the window to close; its WM_CLOSE handling decides what happens.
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
      // Here lp is not a point but is handed on whole, and the menu is opened for the top-level
      // window even if a child got the command.
      KeyMenu(TopLevelOf(w), WPARAM(lp));
      return 0;
    default:
      return 0;
  }
}

LRESULT OnNcPaint(Window* w, HRGN rgn) {
  if (!IsVisibleChain(w)) return 0;
  // The DC takes over the region it is given; the caller keeps its own.
  const bool part = reinterpret_cast<uintptr_t>(rgn) > 1;
  // The values 0 and 1 are not real regions and stand for the whole frame; only a larger value is
  // a handle to copy.
  if (part) {
    // CombineRgn needs an existing region to write to, so an empty one is made first.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, rgn, nullptr, RGN_COPY);
    rgn = copy;
  }
  HDC dc = GetDCEx(w->hwnd, rgn,
                   DCX_WINDOW | DCX_USESTYLE | (part ? DCX_INTERSECTRGN : 0));
  if (dc) {
    PaintFrame(w, dc, w->nc_active);
    ReleaseDC(w->hwnd, dc);
  }
  return 0;
}

LRESULT OnNcActivate(Window* w, bool active) {
  // The state is stored even while redrawing is off, so that the next paint shows the right
  // caption.
  w->nc_active = active;
  if (!w->redraw_off) RedrawFrame(w);
  return TRUE;
}

// Turns most presses into WM_SYSCOMMAND messages, which lets the window see or change the command
// before OnSysCommand acts on it. Hit codes without a branch here do nothing.
LRESULT OnNcLButtonDown(Window* w, LRESULT hit, LPARAM lp) {
  WindowSystem& p = P();
  const HWND hwnd = w->hwnd;
  if (hit == HTCAPTION) {
    Window* top = TopLevelOf(w);
    // The top-level window is activated before the move starts, unless its style forbids it.
    // Activation can run code that destroys the pressed window, hence the lookup after it.
    if (p.input.active != top->hwnd && !(top->ex_style & WS_EX_NOACTIVATE)) {
      Activate(top, true);
      if (!p.Get(hwnd)) return 0;
    }
    Send(w, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp);
  } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // The hit codes from HTLEFT to HTBOTTOMRIGHT run in the same order as the WMSZ values, so a
    // shift converts them: HTTOP, 12, becomes 12 - 10 + 1 = 3, WMSZ_TOP.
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
  return 0;
}

LRESULT OnNcLButtonDblClk(Window* w, LRESULT hit, LPARAM lp) {
  // Without a maximize box a double click on the caption does nothing, even on a maximized window.
  if (hit == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) {
    Send(w, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE,
         lp);
  } else if (hit == HTSYSMENU && (w->style & WS_SYSMENU)) {
    Send(w, WM_SYSCOMMAND, SC_CLOSE, lp);
  } else if (hit == HTVSCROLL || hit == HTHSCROLL || hit == HTCLOSE ||
             hit == HTMINBUTTON || hit == HTMAXBUTTON) {
    // A quick second press on a scroll bar or a caption button acts as a
    // press of its own.
    return OnNcLButtonDown(w, hit, lp);
  }
  return 0;
}

}  // namespace user_internal

}  // namespace qs
