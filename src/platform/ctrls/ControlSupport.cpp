/*
 * Helpers the control classes share: registering a class, finding the window a control reports to,
 * and reading its brush or text. ControlBrush and NotifyParent both ask NotifyWindow, so colour
 * questions and WM_COMMAND codes reach the same window. Nothing is kept here between calls.
 */
#include "platform/ctrls/ControlSupport.h"

#include <algorithm>
#include <string>

#include "platform/user/Platform.h"

namespace qs::ctrls_internal {

void RegisterControlClass(const char16_t* name, UINT style, WNDPROC proc,
                          int wnd_extra) {
  Platform* p = Platform::Current();
  if (!p) return;
  WNDCLASSW probe;
  if (GetClassInfoW(p->SystemInstance(), name, &probe)) return;
  WNDCLASSW wc;
  // Every program sees the classes of the system; their style word says
  // nothing about it.
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wnd_extra;
  wc.hInstance = p->SystemInstance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

HWND NotifyWindow(HWND control) {
  if (GetWindowLongW(control, GWL_STYLE) & WS_CHILD) return GetParent(control);
  return GetWindow(control, GW_OWNER);
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT ctl_color) {
  HWND parent = NotifyWindow(control);
  LRESULT b =
      parent ? SendMessageW(parent, ctl_color, WPARAM(dc), LPARAM(control)) : 0;
  // A zero answer counts as none; the default handling then picks the brush, run on the control
  // itself when it has no parent.
  if (!b) {
    b = DefWindowProcW(parent ? parent : control, ctl_color, WPARAM(dc),
                       LPARAM(control));
  }
  return reinterpret_cast<HBRUSH>(b);
}

std::u16string WindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  // GetWindowTextW counts the terminator in its limit: a length of 5 takes 6 units here, and
  // resize cuts back to what was copied.
  std::u16string s(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = NotifyWindow(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND,
               MAKEWPARAM(WORD(GetDlgCtrlID(control)), code), LPARAM(control));
}

}  // namespace qs::ctrls_internal
