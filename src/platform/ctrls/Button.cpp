#include "platform/ctrls/Button.h"

#include "platform/ctrls/ControlSupport.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;
using ctrls_internal::NotifyParent;
using ctrls_internal::WindowText;

constexpr int kStateOffset = 0;
constexpr int kFontOffset = 8;
// Besides the BST_ bits: a press the button is tracking.
constexpr LONG_PTR kMousePress = 0x0100;  // the left button went down on it
constexpr LONG_PTR kKeyPress = 0x0200;    // Space went down while focused

LONG_PTR State(HWND h) { return GetWindowLongPtrW(h, kStateOffset); }
void SetState(HWND h, LONG_PTR s) { SetWindowLongPtrW(h, kStateOffset, s); }

DWORD Type(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPush(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ||
         type == BS_USERBUTTON;
}

LRESULT DlgCodeFor(DWORD type) {
  switch (type) {
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_USERBUTTON:
    case BS_OWNERDRAW:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

// Pushed state changes go through BM_SETSTATE sent to the button itself.
void Push(HWND h, bool pushed) { SendMessageW(h, BM_SETSTATE, pushed, 0); }

void Invalidate(HWND h) { InvalidateRect(h, nullptr, FALSE); }

bool PointInClient(HWND h, LPARAM lp) {
  RECT rc;
  GetClientRect(h, &rc);
  return PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
}

// The classic push button: a raised face, a black frame around the default
// button, a sunken (or, for the default button, flat) face while pushed,
// the caption centred (one pixel down and right while pushed, embossed when
// disabled) and a dotted focus rectangle inside.
void PaintPush(HWND h, HDC dc, const RECT& rc, LONG_PTR state, DWORD type) {
  FillRect(dc, &rc, ControlBrush(h, dc, WM_CTLCOLORBTN));
  bool is_default = type == BS_DEFPUSHBUTTON;
  bool pushed = state & BST_PUSHED;
  RECT r = rc;
  if (is_default) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (pushed && is_default) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT face = r;
    InflateRect(&face, -1, -1);
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  }

  std::u16string text = WindowText(h);
  auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(h, kFontOffset));
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  int old_mode = SetBkMode(dc, TRANSPARENT);
  UINT format = DT_CENTER | DT_VCENTER |
                ((GetWindowLongW(h, GWL_STYLE) & BS_MULTILINE) ? DT_WORDBREAK
                                                               : DT_SINGLELINE);
  RECT tr = r;
  InflateRect(&tr, -2, -2);
  if (pushed) OffsetRect(&tr, 1, 1);
  if (IsWindowEnabled(h)) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, text.c_str(), int(text.size()), &tr, format);
  } else {
    RECT lit = tr;
    OffsetRect(&lit, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), int(text.size()), &lit, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextW(dc, text.c_str(), int(text.size()), &tr, format);
  }
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);

  if (state & BST_FOCUS) {
    RECT focus = rc;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD type = Type(h);
  if (type == BS_OWNERDRAW) {
    // Drawn by the parent (WM_DRAWITEM comes with the owner-drawn kind).
  } else {
    // Kinds still to be built are drawn as push buttons meanwhile.
    PaintPush(h, dc, rc, State(h), type);
  }
  EndPaint(h, &ps);
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_GETDLGCODE:
      return DlgCodeFor(Type(h));
    case WM_SETFONT:
      SetWindowLongPtrW(h, kFontOffset, LONG_PTR(wp));
      if (LOWORD(uintptr_t(lp))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(h, kFontOffset);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, m, wp, lp);
      Invalidate(h);
      return r;
    }
    case WM_ENABLE:
      Invalidate(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_SETFOCUS:
      SetState(h, State(h) | BST_FOCUS);
      Invalidate(h);
      if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY)
        NotifyParent(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      LONG_PTR s = State(h);
      SetState(h, s & ~(BST_FOCUS | kKeyPress));
      if (s & kKeyPress) Push(h, false);
      if (GetCapture() == h) ReleaseCapture();
      Invalidate(h);
      if (IsWindow(h) && (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY))
        NotifyParent(h, BN_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != h) SetFocus(h);
      if (!IsWindow(h)) return 0;
      SetCapture(h);
      SetState(h, (State(h) | kMousePress) & ~kKeyPress);
      Push(h, true);
      return 0;
    case WM_MOUSEMOVE:
      if ((State(h) & kMousePress) && GetCapture() == h) {
        bool in = PointInClient(h, lp);
        if (in != bool(State(h) & BST_PUSHED)) Push(h, in);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Only a press this button saw clicks: a release alone (the press
      // went elsewhere or was taken by a subclass) does nothing.
      if (!(State(h) & kMousePress)) return 0;
      SetState(h, State(h) & ~kMousePress);
      bool in = PointInClient(h, lp);
      Push(h, false);
      if (GetCapture() == h) ReleaseCapture();
      if (in && IsWindow(h)) NotifyParent(h, BN_CLICKED);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if ((State(h) & kMousePress) && reinterpret_cast<HWND>(lp) != h) {
        SetState(h, State(h) & ~kMousePress);
        Push(h, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == WPARAM(VK_SPACE)) {
        if (!(State(h) & (kMousePress | kKeyPress))) {
          SetState(h, State(h) | kKeyPress);
          Push(h, true);
        }
        return 0;
      }
      return DefWindowProcW(h, m, wp, lp);
    case WM_KEYUP:
      if (wp == WPARAM(VK_SPACE)) {
        if (State(h) & kKeyPress) {
          SetState(h, State(h) & ~kKeyPress);
          Push(h, false);
          if (IsWindow(h)) NotifyParent(h, BN_CLICKED);
        }
        return 0;
      }
      return DefWindowProcW(h, m, wp, lp);
    case BM_CLICK:
      if (!IsWindowEnabled(h)) return 0;
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_GETSTATE:
      return State(h) &
             (BST_CHECKED | BST_INDETERMINATE | BST_PUSHED | BST_FOCUS);
    case BM_SETSTATE: {
      LONG_PTR s = State(h);
      LONG_PTR n = wp ? (s | BST_PUSHED) : (s & ~BST_PUSHED);
      if (n != s) {
        SetState(h, n);
        Invalidate(h);
      }
      return 0;
    }
    case BM_GETCHECK:
      return State(h) & (BST_CHECKED | BST_INDETERMINATE);
    case BM_SETCHECK: {
      if (IsPush(Type(h))) return 0;  // push buttons have no check
      LONG_PTR s = State(h);
      LONG_PTR n = (s & ~(BST_CHECKED | BST_INDETERMINATE)) |
                   (LONG_PTR(wp) & (BST_CHECKED | BST_INDETERMINATE));
      if (n != s) {
        SetState(h, n);
        Invalidate(h);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      // The low word is the button style; the window styles stay.
      DWORD s = DWORD(GetWindowLongW(h, GWL_STYLE));
      DWORD n = (s & 0xFFFF0000u) | (DWORD(wp) & 0xFFFFu);
      if (n != s) SetWindowLongW(h, GWL_STYLE, LONG(n));
      if (LOWORD(uintptr_t(lp))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterButtonClass() {
  RegisterControlClass(u"Button", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       &ButtonProc, kButtonExtra);
}

}  // namespace ctrls_internal
}  // namespace qs
