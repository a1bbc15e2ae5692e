#include "platform/ctrls/Button.h"

#include <vector>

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

bool IsCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE;
}

bool IsRadio(DWORD type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

HFONT Font(HWND h) {
  return reinterpret_cast<HFONT>(GetWindowLongPtrW(h, kFontOffset));
}

constexpr int kBoxSize = 13;

// Check boxes and radio buttons: the box (at the right edge with
// BS_LEFTTEXT) centred vertically, the caption beside it, and the focus
// rectangle around the caption.
void PaintCheck(HWND h, HDC dc, const RECT& rc, LONG_PTR state, DWORD type) {
  FillRect(dc, &rc, ControlBrush(h, dc, WM_CTLCOLORSTATIC));
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  bool left_text = style & BS_LEFTTEXT;
  RECT box;
  box.top = rc.top + (rc.bottom - rc.top - kBoxSize) / 2;
  box.bottom = box.top + kBoxSize;
  box.left = left_text ? rc.right - kBoxSize : rc.left;
  box.right = box.left + kBoxSize;
  UINT look = IsRadio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (state & BST_CHECKED) look |= DFCS_CHECKED;
  if ((state & BST_INDETERMINATE) && !IsRadio(type))
    look |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (state & BST_PUSHED) look |= DFCS_PUSHED;
  if (!IsWindowEnabled(h)) look |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, look);

  std::u16string text = WindowText(h);
  RECT tr = rc;
  if (left_text) {
    tr.right = box.left - 4;
  } else {
    tr.left = box.right + 4;
  }
  HFONT font = Font(h);
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  int old_mode = SetBkMode(dc, TRANSPARENT);
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  SetTextColor(
      dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), int(text.size()), &tr, format);
  if ((state & BST_FOCUS) && !text.empty()) {
    RECT fr = tr;
    DrawTextW(dc, text.c_str(), int(text.size()), &fr, format | DT_CALCRECT);
    int height = fr.bottom - fr.top;
    fr.top = tr.top + (tr.bottom - tr.top - height) / 2;
    fr.bottom = fr.top + height;
    InflateRect(&fr, 1, 1);
    IntersectRect(&fr, &fr, &rc);
    DrawFocusRect(dc, &fr);
  }
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
}

// The group box: an etched frame whose top runs through the middle of the
// caption, the caption on the background eight pixels in.
void PaintGroup(HWND h, HDC dc, const RECT& rc) {
  HBRUSH brush = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, brush);
  HFONT font = Font(h);
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = rc;
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  std::u16string text = WindowText(h);
  if (!text.empty()) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    RECT tr{rc.left + 8, rc.top, rc.left + 8 + size.cx + 4,
            rc.top + tm.tmHeight};
    if (tr.right > rc.right) tr.right = rc.right;
    FillRect(dc, &tr, brush);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(
        dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    tr.left += 2;
    DrawTextW(dc, text.c_str(), int(text.size()), &tr,
              DT_LEFT | DT_TOP | DT_SINGLELINE);
    SetBkMode(dc, old_mode);
  }
  if (old_font) SelectObject(dc, old_font);
}

// The owner-drawn button paints nothing itself: its parent draws it in
// WM_DRAWITEM with the whole state.
void PaintOwner(HWND h, HDC dc, const RECT& rc, LONG_PTR state) {
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = UINT(GetDlgCtrlID(h));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = ((state & BST_PUSHED) ? ODS_SELECTED : 0) |
                  ((state & BST_FOCUS) ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = rc;
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (parent)
    SendMessageW(parent, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD type = Type(h);
  if (type == BS_OWNERDRAW) {
    PaintOwner(h, dc, rc, State(h));
  } else if (type == BS_GROUPBOX) {
    PaintGroup(h, dc, rc);
  } else if (IsCheck(type) || IsRadio(type)) {
    PaintCheck(h, dc, rc, State(h), type);
  } else {
    PaintPush(h, dc, rc, State(h), type);
  }
  EndPaint(h, &ps);
}

// A click: the automatic kinds change their check by BM_SETCHECK sent to
// themselves (an automatic radio button also unchecks the automatic radio
// buttons of its group the same way), then the parent hears BN_CLICKED.
void Clicked(HWND h) {
  DWORD type = Type(h);
  LONG_PTR check = State(h) & (BST_CHECKED | BST_INDETERMINATE);
  if (type == BS_AUTOCHECKBOX) {
    SendMessageW(h, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (type == BS_AUTO3STATE) {
    WPARAM next = check == BST_UNCHECKED ? BST_CHECKED
                  : check == BST_CHECKED ? BST_INDETERMINATE
                                         : BST_UNCHECKED;
    SendMessageW(h, BM_SETCHECK, next, 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    if (check != BST_CHECKED) SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    // The group's members (WS_GROUP to the next WS_GROUP among the
    // siblings, hidden and disabled ones too), collected first: a handler
    // may destroy some.
    HWND first = h;
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
      HWND prev = GetWindow(first, GW_HWNDPREV);
      if (!prev) break;
      first = prev;
    }
    std::vector<HWND> group;
    for (HWND o = first; o; o = GetWindow(o, GW_HWNDNEXT)) {
      if (o != first && (GetWindowLongW(o, GWL_STYLE) & WS_GROUP)) break;
      group.push_back(o);
    }
    for (HWND o : group) {
      if (!IsWindow(o) || o == h) continue;
      if (SendMessageW(o, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON &&
          (DWORD(GetWindowLongW(o, GWL_STYLE)) & BS_TYPEMASK) ==
              BS_AUTORADIOBUTTON &&
          SendMessageW(o, BM_GETCHECK, 0, 0) != BST_UNCHECKED) {
        SendMessageW(o, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
  if (IsWindow(h)) NotifyParent(h, BN_CLICKED);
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
    case WM_NCHITTEST:
      if (Type(h) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(h, m, wp, lp);
    case WM_LBUTTONDBLCLK: {
      // Radio and owner-drawn buttons (any but a push button with
      // BS_NOTIFY) report a double click instead of a second press.
      DWORD type = Type(h);
      if (type == BS_GROUPBOX) return 0;
      if (IsRadio(type) || type == BS_OWNERDRAW ||
          (!IsPush(type) && (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY))) {
        NotifyParent(h, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
      if (Type(h) == BS_GROUPBOX) return 0;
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
      if (in && IsWindow(h)) Clicked(h);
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
          if (IsWindow(h)) Clicked(h);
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
      DWORD type = Type(h);
      if (!IsCheck(type) && !IsRadio(type)) return 0;  // no check to keep
      LONG_PTR s = State(h);
      LONG_PTR want = LONG_PTR(wp) & (BST_CHECKED | BST_INDETERMINATE);
      // Only three-state boxes take the indeterminate state.
      if (want == BST_INDETERMINATE && type != BS_3STATE &&
          type != BS_AUTO3STATE)
        want = BST_CHECKED;
      if (want == (BST_CHECKED | BST_INDETERMINATE)) want = BST_INDETERMINATE;
      LONG_PTR n = (s & ~(BST_CHECKED | BST_INDETERMINATE)) | want;
      if (IsRadio(type)) {
        // The Tab key lands on the checked radio button of a group.
        DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
        DWORD ns = want ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (ns != style) SetWindowLongW(h, GWL_STYLE, LONG(ns));
      }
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
  RegisterControlClass(u"Button",
                       CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
                       &ButtonProc, kButtonExtra);
}

}  // namespace ctrls_internal
}  // namespace qs
