/*
 * Runs the control as a window procedure over one record per window, attached in WM_NCCREATE and
 * detached in WM_NCDESTROY. Mouse presses, timer ticks and arrow keys all end in Step, which asks
 * the parent, moves the position, then refreshes the buddy's text and reports the scroll. Button
 * release and loss of the capture both end in EndPress. The parent's handlers run inside these
 * sends and may destroy the window, so code that follows a send must check the window before it
 * touches the record again.
 */
#include "platform/ctrls/UpDown.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

// The repeat uses one timer id: armed with 500 ms at the press, then set again to 100 ms on each
// tick, which replaces the interval instead of adding a second timer.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeatDelay = 100;

// lower may be greater than upper, so code that compares against the range sorts the two first.
// pos stays between them: range changes and UDM_SETPOS clamp it, and Step limits or wraps it.
struct UpDown {
  int lower = 100;  // the classic default range runs downwards
  int upper = 0;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  int pressed = 0;  // +1 the up half, -1 the down half, 0 none
};

using UpDownState = ctrls_internal::ControlState<UpDown>;

UpDown* State(HWND h) { return UpDownState::Of(h); }

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

// Base 16 prints the 32-bit pattern, so -1 gives 0xFFFFFFFF, and takes no separators.
std::u16string Format(int value, int base, bool thousands) {
  if (base == 16) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(value));
    return std::u16string(buf, buf + std::strlen(buf));
  }
  // Widening before the negation keeps the lowest int, whose positive value does not fit an int,
  // in range.
  std::string digits = std::to_string(value < 0 ? -int64_t(value) : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one before the 2 and
    // one before the 5. The i > 0 test keeps 123456 from starting with a comma, and the sign is
    // added last so that it is not counted as a digit.
    if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (value < 0) out.insert(out.begin(), '-');
  return std::u16string(out.begin(), out.end());
}

void ShowInBuddy(HWND h, UpDown* s) {
  if (!s->buddy || !(Style(h) & UDS_SETBUDDYINT)) return;
  std::u16string text = Format(s->pos, s->base, !(Style(h) & UDS_NOTHOUSANDS));
  SetWindowTextW(s->buddy, text.c_str());
}

int Clamp(const UpDown& s, int v) {
  // std::clamp needs its low bound first; the default range of 100 down to 0 would break that
  // without the sort.
  int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
  return std::clamp(v, lo, hi);
}

// The half of the control under a client point: +1 up, -1 down.
int HalfAt(HWND h, POINT pt) {
  RECT rc;
  GetClientRect(h, &rc);
  // Paint splits at the same midpoint, so the half drawn as pushed is the half that was hit. At a
  // width of 33 the split is 16, and x = 16 counts as up.
  if (Style(h) & UDS_HORZ) return pt.x >= rc.right / 2 ? 1 : -1;
  return pt.y < rc.bottom / 2 ? 1 : -1;
}

// One step towards the upper end (dir +1) or the lower end (dir -1).
// Returns false when the control went away inside a notification.
bool Step(HWND h, int dir) {
  UpDown* s = State(h);
  // The sign follows the direction of the range: with lower 100 and upper 0, an up step has a
  // delta of -1.
  int delta = s->upper >= s->lower ? dir : -dir;
  NMUPDOWN nm;
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(h));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = s->pos;
  nm.iDelta = delta;
  HWND parent = ctrls_internal::NotifyWindow(h);
  // The structure goes by address and iDelta is read back below, so the parent can change the size
  // of the step as well as refuse it.
  LRESULT veto =
      parent ? SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm)) : 0;
  if (!IsWindow(h)) return false;
  if (veto) return true;
  // Range and position are read only after the notification, so changes its handler made to them
  // count.
  s = State(h);
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  int next = s->pos + nm.iDelta;
  // Wrapping goes to the opposite end whatever the overshoot: in 0 to 10, position 9 with a delta
  // of 5 gives 14 and lands on 0. Without UDS_WRAP it stops at 10.
  if (next > hi) next = (Style(h) & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (Style(h) & UDS_WRAP) ? hi : lo;
  if (next == s->pos) return true;
  s->pos = next;
  ShowInBuddy(h, s);
  if (parent) {
    UINT msg = (Style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The message carries just the low 16 bits of the position, so -1 arrives as 65535;
    // UDM_GETPOS32 gives the full value.
    SendMessageW(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(next)),
                 LPARAM(h));
  }
  return IsWindow(h);
}

void EndPress(HWND h) {
  UpDown* s = State(h);
  if (!s->pressed) return;
  // Cleared before ReleaseCapture, because the WM_CAPTURECHANGED that call causes enters EndPress
  // again and must find nothing left to do.
  s->pressed = 0;
  KillTimer(h, kRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  InvalidateRect(h, nullptr, FALSE);
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (parent) {
    UINT msg = (Style(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageW(parent, msg, MAKEWPARAM(SB_ENDSCROLL, WORD(s->pos)),
                 LPARAM(h));
  }
}

void Align(HWND h, UpDown* s) {
  DWORD style = Style(h);
  if (!s->buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT br, mine;
  GetWindowRect(s->buddy, &br);
  GetWindowRect(h, &mine);
  HWND parent = GetParent(h);
  // SetWindowPos takes a child's position in the parent's client coordinates, while GetWindowRect
  // gives screen ones.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
  int w = mine.right - mine.left;
  // A buddy at x 10, 100 wide, with a control 16 wide shrinks to 84. Aligned right, the control
  // sits at 94; aligned left, it sits at 10 and the buddy moves to 26.
  int bw = std::max<int>(0, br.right - br.left - w);
  int x = (style & UDS_ALIGNRIGHT) ? br.left + bw : br.left;
  SetWindowPos(s->buddy, nullptr,
               (style & UDS_ALIGNRIGHT) ? br.left : br.left + w, br.top, bw,
               br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(h, nullptr, x, br.top, w, br.bottom - br.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  UpDown* s = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  bool horz = Style(h) & UDS_HORZ;
  RECT down = rc, up = rc;
  if (horz) {
    down.right = up.left = rc.right / 2;
  } else {
    up.bottom = down.top = rc.bottom / 2;
  }
  UINT off = IsWindowEnabled(h) ? 0 : DFCS_INACTIVE;
  DrawFrameControl(dc, &up, DFC_SCROLL,
                   (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP) | off |
                       (s->pressed == 1 ? DFCS_PUSHED : 0));
  DrawFrameControl(dc, &down, DFC_SCROLL,
                   (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN) | off |
                       (s->pressed == -1 ? DFCS_PUSHED : 0));
  EndPaint(h, &ps);
}

LRESULT UpDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    UpDownState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  UpDownState::Hold hold(h);
  UpDown* s = hold.get();
  // Messages such as WM_GETMINMAXINFO can come before WM_NCCREATE, when no record exists yet.
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      if (Style(h) & UDS_AUTOBUDDY) {
        // The buddy is the previous sibling in Z order, so it must exist before this control is
        // created.
        s->buddy = GetWindow(h, GW_HWNDPREV);
        Align(h, s);
        ShowInBuddy(h, s);
      }
      return 0;
    case WM_NCDESTROY:
      UpDownState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (s->pressed) return 0;
      s->pressed = HalfAt(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Capture and timer are set up before Step, whose notification may destroy the window or end
      // the press; nothing after Step touches either.
      SetCapture(h);
      InvalidateRect(h, nullptr, FALSE);
      SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
      Step(h, s->pressed);
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && s->pressed) {
        SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(h, &pt);
        RECT rc;
        GetClientRect(h, &rc);
        // Repeats only while the cursor stays on the pressed half.
        if (PtInRect(&rc, pt) && HalfAt(h, pt) == s->pressed)
          Step(h, s->pressed);
      }
      return 0;
    case WM_LBUTTONUP:
      EndPress(h);
      return 0;
    case WM_CAPTURECHANGED:
      // Ends the press when another window takes the capture and no WM_LBUTTONUP will come, so the
      // repeat timer cannot run on.
      if (HWND(lp) != h) EndPress(h);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_UP || wp == VK_RIGHT) Step(h, 1);
      if (wp == VK_DOWN || wp == VK_LEFT) Step(h, -1);
      return 0;
    case UDM_SETRANGE:
      // The low word is the upper end and the high word the lower one, the reverse of
      // UDM_SETRANGE32's argument order. The cast to short keeps signs: 0xFFFF becomes -1.
      s->upper = short(LOWORD(lp));
      s->lower = short(HIWORD(lp));
      s->pos = Clamp(*s, s->pos);
      return 0;
    case UDM_SETRANGE32:
      s->lower = int(wp);
      s->upper = int(lp);
      s->pos = Clamp(*s, s->pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELPARAM(WORD(s->upper), WORD(s->lower));
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int*>(wp) = s->lower;
      if (lp) *reinterpret_cast<int*>(lp) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      s->pos = Clamp(*s, m == UDM_SETPOS ? short(LOWORD(lp)) : int(lp));
      ShowInBuddy(h, s);
      return m == UDM_SETPOS ? MAKELPARAM(WORD(old), 0) : old;
    }
    case UDM_GETPOS:
      return MAKELPARAM(WORD(s->pos), 0);
    case UDM_GETPOS32:
      if (lp) *reinterpret_cast<BOOL*>(lp) = FALSE;
      return s->pos;
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wp);
      Align(h, s);
      ShowInBuddy(h, s);
      return LRESULT(old);
    }
    case UDM_GETBUDDY:
      return LRESULT(s->buddy);
    case UDM_SETBASE: {
      if (wp != 10 && wp != 16) return 0;
      int old = s->base;
      s->base = int(wp);
      ShowInBuddy(h, s);
      return old;
    }
    case UDM_GETBASE:
      return s->base;
    case UDM_SETACCEL:
    case UDM_GETACCEL:
      return 0;  // one step per repeat
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      // The two halves drawn by Paint cover the whole client area, so erasing first would only add
      // flicker.
      return 1;
    case WM_PAINT:
      Paint(h);
      return 0;
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterUpDownClass() {
  RegisterControlClass(u"msctls_updown32", CS_DBLCLKS, &UpDownProc,
                       UpDownState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
