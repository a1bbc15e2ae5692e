#include "platform/ctrls/Static.h"

#include <vector>

#include "platform/ctrls/ControlSupport.h"
#include "platform/gdi/Artwork.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;
using ctrls_internal::WindowText;

constexpr int kFontOffset = 0;
constexpr int kIconOffset = 8;

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

bool IsText(DWORD type) {
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
         type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

UINT TextFormat(DWORD style) {
  UINT f = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      f |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      f |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
      f |= DT_SINGLELINE;
      break;
    case SS_LEFTNOWORDWRAP:
      break;
    default:
      f |= DT_WORDBREAK;
      break;
  }
  if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
  return f;
}

HICON SetIcon(HWND h, HICON icon) {
  auto old = reinterpret_cast<HICON>(
      SetWindowLongPtrW(h, kIconOffset, LONG_PTR(icon)));
  DWORD style = Style(h);
  if ((style & SS_TYPEMASK) == SS_ICON && icon && !(style & SS_CENTERIMAGE)) {
    // An icon static takes the icon's size.
    int w = 32, hgt = 32;
    std::vector<uint32_t> pixels;
    POINT hotspot;
    IconPixels(icon, &w, &hgt, &pixels, &hotspot);
    SetWindowPos(h, nullptr, 0, 0, w, hgt,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = Style(h);
  DWORD type = style & SS_TYPEMASK;
  HBRUSH brush = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
  if (brush) FillRect(dc, &rc, brush);
  if (IsText(type)) {
    std::u16string text = WindowText(h);
    auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(h, kFontOffset));
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), int(text.size()), &rc, TextFormat(style));
    if (old_font) SelectObject(dc, old_font);
  } else if (type == SS_ICON) {
    auto icon = reinterpret_cast<HICON>(GetWindowLongPtrW(h, kIconOffset));
    if (icon) {
      int x = 0, y = 0;
      if (style & SS_CENTERIMAGE) {
        x = (rc.right - 32) / 2;
        y = (rc.bottom - 32) / 2;
      }
      DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
  }
  EndPaint(h, &ps);
}

LRESULT StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCHITTEST:
      return (Style(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETFONT:
      SetWindowLongPtrW(h, kFontOffset, LONG_PTR(wp));
      if (LOWORD(uintptr_t(lp))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(h, kFontOffset);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, m, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case STM_SETICON:
      return LRESULT(SetIcon(h, reinterpret_cast<HICON>(wp)));
    case STM_GETICON:
      return GetWindowLongPtrW(h, kIconOffset);
    case STM_SETIMAGE:
      if (wp != IMAGE_ICON) return 0;
      return LRESULT(SetIcon(h, reinterpret_cast<HICON>(lp)));
    case STM_GETIMAGE:
      return wp == IMAGE_ICON ? GetWindowLongPtrW(h, kIconOffset) : 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills with the parent's brush
    case WM_PAINT:
      Paint(h);
      return 0;
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterStaticClass() {
  RegisterControlClass(u"Static", CS_DBLCLKS, &StaticProc, kStaticExtra);
}

}  // namespace ctrls_internal
}  // namespace qs
