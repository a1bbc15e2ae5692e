// The default window procedure: a table of the messages it answers, each
// calling its handler. The handlers of the non-client area (frame, caption,
// presses on them, system commands, the move and size loop) are in
// NonClient.cpp and the window scroll bars in WindowScrollBars.cpp; here are
// the rest: creation, text, painting and erasing, positions, activation and
// focus, the context menu, cursors, keyboard defaults, control colours,
// printing and icons.
#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// The coordinates are signed, so points left of or above the primary screen stay negative.
POINT PointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// The text pointer in the creation data is wide or narrow depending on which entry point was
// called. A null name leaves the text as it is.
LRESULT OnNcCreate(Window* w, LPARAM lp, bool unicode) {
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
  // Anything but TRUE here would make the creation of the window fail.
  return TRUE;
}

// `calc_valid` decides what `lp` points to: a parameter block whose first rectangle is the one to
// change, or a single rectangle.
LRESULT OnNcCalcSize(Window* w, WPARAM calc_valid, LPARAM lp) {
  if (calc_valid) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
    return DefNcCalcSize(w, true, params->rgrc);
  }
  if (lp) return DefNcCalcSize(w, false, reinterpret_cast<RECT*>(lp));
  return 0;
}

LRESULT OnActivate(Window* w, WPARAM wp) {
  WindowSystem& p = P();
  // Kept because a focus change runs window code that may destroy `w`; the handle can still be
  // looked up afterwards.
  const HWND hwnd = w->hwnd;
  if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) {
    // Back from another program, the focus returns to the window that had
    // it; else the window itself takes it.
    Window* f = p.Get(p.input.app_focus);
    if (f && f != w && IsDescendant(w, f)) {
      SetFocus(f->hwnd);
      // Done when the focus arrived or this window is gone. If the descendant did not get the
      // focus, the window takes it itself.
      if (p.input.focus == f->hwnd || !p.Get(hwnd)) return 0;
    }
    SetFocus(hwnd);
  }
  return 0;
}

LRESULT OnSetText(Window* w, LPARAM lp, bool unicode) {
  if (lp) {
    w->text = unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                      : Utf8ToUtf16(reinterpret_cast<LPCSTR>(lp));
  } else {
    w->text.clear();
  }
  // Child windows have no title on the display, so only top-level ones are reported.
  if (IsTopLevel(w)) P().backend().SetDisplayWindowTitle(w->hwnd, w->text);
  // The caption is repainted directly, unless redrawing is off.
  if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawFrame(w);
  return TRUE;
}

LRESULT OnGetText(Window* w, WPARAM size, LPARAM lp, bool unicode) {
  if (!lp || size == 0) return 0;
  if (unicode) {
    // `size` counts the NUL, and the zero case has returned above, so the subtraction cannot wrap.
    size_t n = std::min(w->text.size(), size_t(size - 1));
    auto* out = reinterpret_cast<char16_t*>(lp);
    std::copy_n(w->text.data(), n, out);
    out[n] = 0;
    return LRESULT(n);
  }
  std::string a = Utf16ToUtf8(w->text);
  // The cut may fall inside a UTF-8 character; the loop then steps back to its first byte, so no
  // partial character is copied.
  size_t n = std::min(a.size(), size_t(size - 1));
  while (n > 0 && n < a.size() && (uint8_t(a[n]) & 0xC0) == 0x80) --n;
  auto* out = reinterpret_cast<char*>(lp);
  std::memcpy(out, a.data(), n);
  out[n] = 0;
  return LRESULT(n);
}

// The narrow length is counted in UTF-8 bytes, not characters: "é" has length 1 when wide and 2
// when narrow.
LRESULT OnGetTextLength(Window* w, bool unicode) {
  return unicode ? LRESULT(w->text.size())
                 : LRESULT(Utf16ToUtf8(w->text).size());
}

LRESULT OnPaint(HWND hwnd) {
  PAINTSTRUCT ps;
  // The pair draws nothing but validates the update region; without it WM_PAINT would keep coming.
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  return 0;
}

LRESULT OnEraseBkgnd(Window* w, HDC dc) {
  HBRUSH b = w->cls->background;
  // Zero tells the sender that the background was not erased.
  if (!b) return 0;
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  // Small values are not brushes but a system colour's index plus one, so 6 stands for index 5.
  // The addition keeps index 0 apart from a null brush.
  if (v > 0 && v <= 31) b = GetSysColorBrush(int(v - 1));
  RECT r;
  GetClientRect(w->hwnd, &r);
  FillRect(dc, &r, b);
  return 1;
}

LRESULT OnWindowPosChanging(Window* w, WINDOWPOS* pos) {
  // Sizable and overlapped windows keep to their tracking limits, which the
  // window may set in WM_GETMINMAXINFO.
  if (pos->flags & SWP_NOSIZE) return 0;
  // Popups and children without a sizing border may take any size.
  if (!(w->style & WS_THICKFRAME) && (w->style & (WS_POPUP | WS_CHILD)))
    return 0;
  const HWND hwnd = w->hwnd;
  MINMAXINFO mmi;
  FillMinMax(w, &mmi);
  Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
  // The window's own handler ran just now and may have destroyed it.
  if (!P().Get(hwnd)) return 0;
  // The minimum is applied last, so it wins if the limits conflict. With limits of 120 and 800, a
  // width of 50 passes the first step unchanged and becomes 120 below. A minimized window is
  // smaller than its minimum and skips that step.
  pos->cx = std::min(pos->cx, int(mmi.ptMaxTrackSize.x));
  pos->cy = std::min(pos->cy, int(mmi.ptMaxTrackSize.y));
  if (!(w->style & WS_MINIMIZE)) {
    pos->cx = std::max(pos->cx, int(mmi.ptMinTrackSize.x));
    pos->cy = std::max(pos->cy, int(mmi.ptMinTrackSize.y));
  }
  return 0;
}

// WM_MOVE and WM_SIZE come from here, so a window that handles WM_WINDOWPOSCHANGED without calling
// the default gets neither of them from this code.
LRESULT OnWindowPosChanged(Window* w, const WINDOWPOS* pos) {
  const HWND hwnd = w->hwnd;
  if (!(pos->flags & SWP_NOCLIENTMOVE)) {
    Send(w, WM_MOVE, 0, MAKELPARAM(WORD(w->client.left), WORD(w->client.top)));
    // The WM_MOVE handler may have destroyed the window, and the size is read from it next.
    if (!P().Get(hwnd)) return 0;
  }
  if (!(pos->flags & SWP_NOCLIENTSIZE)) {
    // Minimized is tested first: a window with both style bits reports SIZE_MINIMIZED.
    WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                  : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                             : SIZE_RESTORED;
    Send(w, WM_SIZE, kind,
         MAKELPARAM(WORD(w->client.right - w->client.left),
                    WORD(w->client.bottom - w->client.top)));
  }
  return 0;
}

LRESULT OnClose(HWND hwnd) {
  DestroyWindow(hwnd);
  return 0;
}

// A child passes the message on to its parent.
LRESULT PassToParent(Window* w, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  // Zero also stands for having no parent to ask, so callers treat it as no answer and go on with
  // their own default.
  if ((w->style & WS_CHILD) && w->parent) {
    return Send(w->parent, msg, wp, lp, unicode);
  }
  return 0;
}

LRESULT OnRButtonUp(Window* w, LPARAM lp) {
  POINT pt = PointOf(lp);
  // WM_CONTEXTMENU carries screen coordinates, while the button message has client ones.
  ClientToScreen(w->hwnd, &pt);
  Send(w, WM_CONTEXTMENU, WPARAM(w->hwnd), MAKELPARAM(WORD(pt.x), WORD(pt.y)));
  return 0;
}

LRESULT OnNcRButtonUp(Window* w, LPARAM lp) {
  // Non-client messages already hold screen coordinates, so the point goes on unchanged.
  Send(w, WM_CONTEXTMENU, WPARAM(w->hwnd), lp);
  return 0;
}

LRESULT OnContextMenu(Window* w, WPARAM wp, LPARAM lp, bool unicode) {
  // A position of -1 means the keyboard asked, so there is no point to test. In a top-level window
  // nothing more happens then.
  if ((w->style & WS_CHILD) || lp == LPARAM(-1)) {
    return PassToParent(w, WM_CONTEXTMENU, wp, lp, unicode);
  }
  // The caption's context menu is the system menu.
  const HWND hwnd = w->hwnd;
  POINT pt = PointOf(lp);
  LRESULT hit = HitTest(w, pt);
  // The window is looked up again after the hit test, before `w` is used for the menu.
  if (!P().Get(hwnd)) return 0;
  if (hit == HTCAPTION || hit == HTSYSMENU) TrackSystemMenu(w, pt, false);
  return 0;
}

LRESULT OnMouseActivate(Window* w, WPARAM wp, LPARAM lp, bool unicode) {
  // A parent that gives any non-zero answer decides, and the window's own style is not looked at.
  if (LRESULT r = PassToParent(w, WM_MOUSEACTIVATE, wp, lp, unicode)) return r;
  return (TopLevelOf(w)->ex_style & WS_EX_NOACTIVATE) ? MA_NOACTIVATE
                                                      : MA_ACTIVATE;
}

// The cursor of a hit-test code: the sizing arrows on a sizing border, the
// arrow elsewhere.
int CursorOfHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
      return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return IDC_SIZENESW;
    default:
      return IDC_ARROW;
  }
}

LRESULT OnSetCursor(Window* w, WPARAM wp, LPARAM lp, bool unicode) {
  // Parents are asked first, and through their own defaults the message climbs to the outermost
  // one. A non-zero answer means the cursor is dealt with.
  if (PassToParent(w, WM_SETCURSOR, wp, lp, unicode)) return TRUE;
  // The cast through 16 bits restores the sign: HTERROR arrives as 0xFFFE and must compare as -2.
  LRESULT hit = LRESULT(int16_t(LOWORD(uintptr_t(lp))));
  UINT mouse = HIWORD(uintptr_t(lp));
  if (hit == HTERROR) {
    // WM_SETCURSOR also comes with plain mouse moves, so the beep is tied to a button press.
    if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN ||
        mouse == WM_MBUTTONDOWN) {
      MessageBeep(0);
    }
    return FALSE;
  }
  if (hit == HTCLIENT) {
    // Without a class cursor the window is left to set its own, and FALSE says that none was set.
    if (!w->cls->cursor) return FALSE;
    SetCursor(w->cls->cursor);
    return TRUE;
  }
  SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(CursorOfHit(hit))));
  return TRUE;
}

LRESULT OnKeyUp(Window* w, WPARAM vk) {
  if (vk == WPARAM(VK_APPS)) {
    // Position -1 marks a request from the keyboard.
    Send(w, WM_CONTEXTMENU, WPARAM(w->hwnd), LPARAM(-1));
  }
  return 0;
}

LRESULT OnSysKeyDown(Window* w, WPARAM vk, LPARAM lp) {
  if (vk == WPARAM(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000)) {
    Send(w, WM_CONTEXTMENU, WPARAM(w->hwnd), LPARAM(-1));
  } else if (vk == WPARAM(VK_F4) && (lp & (LPARAM(1) << 29))) {
    // Reached only when bit 29 says Alt is down. The command is posted, not sent, so the window is
    // not closed while this key message is still being handled.
    PostMessageW(TopLevelOf(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  return 0;
}

LRESULT OnSysKeyUp(Window* w, WPARAM vk) {
  WindowSystem& p = P();
  if (MenuSwallowsKeyUp(vk)) return 0;
  // Alt opens the menu bar only if nothing else happened while it was down. F10 with Shift is left
  // out because its key press has already asked for the context menu.
  if ((vk == WPARAM(VK_MENU) && p.input.alt_alone) ||
      (vk == WPARAM(VK_F10) && !(GetKeyState(VK_SHIFT) & 0x8000))) {
    p.input.alt_alone = false;
    // While a window has captured the mouse, for a drag for instance, the menu stays closed.
    if (!GetCapture()) Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
  }
  return 0;
}

LRESULT OnSysChar(Window* w, WPARAM ch, LPARAM lp) {
  // Bit 29 is set while Alt is held; the character then goes to the top-level window as a menu
  // key.
  if (lp & (LPARAM(1) << 29)) {
    Send(TopLevelOf(w), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(ch));
  }
  return 0;
}

LRESULT OnCancelMode(HWND hwnd) {
  // Capture held by another window is left alone.
  if (GetCapture() == hwnd) ReleaseCapture();
  return 0;
}

LRESULT OnSetRedraw(Window* w, bool redraw) {
  // Off: nothing paints and invalidations are dropped; on: painting resumes
  // without a repaint (the caller invalidates).
  w->redraw_off = !redraw;
  if (w->redraw_off) {
    // Damage that was already waiting is dropped too, so it does not show up when redrawing is
    // turned on again.
    w->update.Clear();
    w->erase = w->ncpaint = w->internal_paint = false;
  }
  return 0;
}

LRESULT OnCtlColor(UINT msg, HDC dc) {
  // Edits and list boxes get the window colour, other controls the face colour. Text background
  // and brush use the same choice, so no box shows behind the letters.
  bool window_bg = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
  if (msg == WM_CTLCOLORSCROLLBAR)
    return LRESULT(GetSysColorBrush(COLOR_SCROLLBAR));
  // System colour brushes belong to the system, so the control must not delete the one it gets.
  return LRESULT(GetSysColorBrush(window_bg ? COLOR_WINDOW : COLOR_BTNFACE));
}

LRESULT OnPrint(Window* w, HDC dc, LPARAM flags) {
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(w->hwnd)) return 0;
  // Painted before the origin moves, as the frame is measured from the window's corner.
  if (flags & PRF_NONCLIENT) PaintFrame(w, dc, w->nc_active);
  // With the window's left edge at 100 and the client area's at 108, the origin moves 8 to the
  // right, and the client code can draw from 0 as usual.
  POINT co{w->client.left - w->rect.left, w->client.top - w->rect.top};
  POINT old;
  OffsetViewportOrgEx(dc, co.x, co.y, &old);
  if (flags & PRF_ERASEBKGND) Send(w, WM_ERASEBKGND, WPARAM(dc), 0);
  if (flags & PRF_CLIENT) Send(w, WM_PRINTCLIENT, WPARAM(dc), flags);
  // The caller's device context gets its old origin back, so later drawing on it is not shifted.
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
  return 0;
}

LRESULT OnGetIcon(Window* w, WPARAM kind) {
  return LRESULT(kind == ICON_SMALL ? w->icon_small : w->icon_big);
}

LRESULT OnSetIcon(Window* w, WPARAM kind, HICON icon) {
  HICON& slot = kind == ICON_SMALL ? w->icon_small : w->icon_big;
  // The former icon goes back to the caller and is not destroyed here.
  HICON old = slot;
  slot = icon;
  if (IsTopLevel(w)) {
    // Both icons are passed each time, whichever of them was changed.
    P().backend().SetDisplayWindowIcon(w->hwnd, w->icon_big, w->icon_small);
  }
  return LRESULT(old);
}

LRESULT DefImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  // A handle that no longer names a window gets 0 for every message.
  Window* w = P().Get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return OnNcCreate(w, lp, unicode);
    case WM_NCCALCSIZE:
      return OnNcCalcSize(w, wp, lp);
    case WM_NCHITTEST:
      return DefNcHitTest(w, PointOf(lp));
    case WM_NCPAINT:
      return OnNcPaint(w, reinterpret_cast<HRGN>(wp));
    case WM_NCACTIVATE:
      return OnNcActivate(w, wp != 0);
    case WM_ACTIVATE:
      return OnActivate(w, wp);
    case WM_SETTEXT:
      return OnSetText(w, lp, unicode);
    case WM_GETTEXT:
      return OnGetText(w, wp, lp, unicode);
    case WM_GETTEXTLENGTH:
      return OnGetTextLength(w, unicode);
    case WM_PAINT:
      return OnPaint(hwnd);
    case WM_ERASEBKGND:
      return OnEraseBkgnd(w, reinterpret_cast<HDC>(wp));
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(w, reinterpret_cast<WINDOWPOS*>(lp));
    case WM_WINDOWPOSCHANGED:
      return OnWindowPosChanged(w, reinterpret_cast<WINDOWPOS*>(lp));
    case WM_CLOSE:
      return OnClose(hwnd);
    case WM_SYSCOMMAND:
      return OnSysCommand(w, wp, lp);
    case WM_NCLBUTTONDOWN:
      return OnNcLButtonDown(w, LRESULT(wp), lp);
    case WM_NCLBUTTONDBLCLK:
      return OnNcLButtonDblClk(w, LRESULT(wp), lp);
    case WM_RBUTTONUP:
      return OnRButtonUp(w, lp);
    case WM_NCRBUTTONUP:
      return OnNcRButtonUp(w, lp);
    case WM_CONTEXTMENU:
      return OnContextMenu(w, wp, lp, unicode);
    case WM_MOUSEWHEEL:
      return PassWheelOn(w, wp, lp, unicode);
    case WM_MOUSEACTIVATE:
      return OnMouseActivate(w, wp, lp, unicode);
    case WM_SETCURSOR:
      return OnSetCursor(w, wp, lp, unicode);
    case WM_KEYUP:
      return OnKeyUp(w, wp);
    case WM_SYSKEYDOWN:
      return OnSysKeyDown(w, wp, lp);
    case WM_SYSKEYUP:
      return OnSysKeyUp(w, wp);
    case WM_SYSCHAR:
      return OnSysChar(w, wp, lp);
    case WM_CANCELMODE:
      return OnCancelMode(hwnd);
    case WM_SETREDRAW:
      return OnSetRedraw(w, wp != 0);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(msg, reinterpret_cast<HDC>(wp));
    case WM_PRINT:
      return OnPrint(w, reinterpret_cast<HDC>(wp), lp);
    case WM_GETICON:
      return OnGetIcon(w, wp);
    case WM_SETICON:
      return OnSetIcon(w, wp, reinterpret_cast<HICON>(lp));
    // Messages without a default get 0, which senders commonly read as not handled.
    default:
      return 0;
  }
}

}  // namespace

// The two entry points differ only in the flag, which tells the handlers whether text pointers are
// UTF-16 or UTF-8.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefImpl(hwnd, msg, wp, lp, true);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefImpl(hwnd, msg, wp, lp, false);
}

}  // namespace qs
