/*
 * Shows text, an icon, a bitmap, a simple shape or whatever the parent draws, chosen by the type
 * bits of the window style. Its own state is two handles in the window's extra bytes, a font and
 * an image; the text stays with the window itself. Creation adjusts borders and size, the setters
 * store a handle, may resize the window and invalidate it, and WM_PAINT reads everything back.
 * Painting first asks the parent for colours and a brush, so it has to cope with the window being
 * destroyed in between.
 */
#include "platform/ctrls/Static.h"

#include <cstdlib>
#include <vector>

#include "platform/ctrls/ControlSupport.h"
#include "platform/gdi/Artwork.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;
using ctrls_internal::WindowText;

// Byte offsets of the two handles in the window's extra bytes, eight apart so that a 64-bit handle
// fits. kStaticExtra must cover both.
constexpr int kFontOffset = 0;
// Holds either an icon or a bitmap; the style's type tells which, so readers check the type before
// casting.
constexpr int kIconOffset = 8;

DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

bool IsText(DWORD type) {
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
         type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

// Turns the style into DrawTextW flags. Wrapping is the default; SS_SIMPLE forces a single line,
// while SS_LEFTNOWORDWRAP breaks only where the text has line breaks. The ellipsis style is
// separate from the type and is added on top.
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
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
      f |= DT_END_ELLIPSIS;
      break;
    case SS_PATHELLIPSIS:
      f |= DT_PATH_ELLIPSIS;
      break;
    case SS_WORDELLIPSIS:
      f |= DT_WORD_ELLIPSIS;
      break;
    default:
      break;
  }
  return f;
}

// Swaps in the new icon and hands back the old one. Neither is destroyed here, so the old handle
// is the caller's to deal with. A null icon clears the slot and leaves the size as it is.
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

// A null or unreadable bitmap counts as 0 by 0. The height may be reported as negative, hence the
// absolute value.
SIZE BitmapSize(HBITMAP bmp) {
  BITMAP bm{};
  if (!bmp || !GetObjectW(bmp, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, std::abs(bm.bmHeight)};
}

HBITMAP SetBitmap(HWND h, HBITMAP bmp) {
  auto old = reinterpret_cast<HBITMAP>(
      SetWindowLongPtrW(h, kIconOffset, LONG_PTR(bmp)));
  DWORD style = Style(h);
  // SS_CENTERIMAGE and SS_REALSIZECONTROL both keep the window at its given size.
  if (bmp && !(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) {
    // A bitmap static takes the bitmap's size (keeping its right edge with
    // SS_RIGHTJUST).
    SIZE size = BitmapSize(bmp);
    RECT r;
    GetWindowRect(h, &r);
    if (HWND parent = GetParent(h))
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    // With the right edge at 200 and a bitmap 50 wide, x becomes 150, so the right edge stays in
    // place. The rectangle was converted above because a child is placed in its parent's client
    // coordinates.
    int x = (style & SS_RIGHTJUST) ? r.right - size.cx : r.left;
    SetWindowPos(h, nullptr, x, r.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

void PaintBitmap(HWND h, HDC dc, const RECT& rc, DWORD style) {
  auto bmp = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(h, kIconOffset));
  if (!bmp) return;
  SIZE size = BitmapSize(bmp);
  int x = 0, y = 0;
  if (style & SS_CENTERIMAGE) {
    // A bitmap larger than the control gets a negative offset and loses the same amount on both
    // sides: 140 wide in 100 gives -20.
    x = (rc.right - size.cx) / 2;
    y = (rc.bottom - size.cy) / 2;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the memory DC before that is deleted, as it belongs to the caller
  // and can be selected into only one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// The plain kinds: filled rectangles, one-pixel frames and etched lines.
void PaintShape(HDC dc, RECT rc, DWORD type) {
  // The black kinds keep this window frame colour; the grey and white ones replace it below.
  // Etched kinds do not use it.
  int color = COLOR_WINDOWFRAME;
  if (type == SS_GRAYRECT || type == SS_GRAYFRAME) color = COLOR_BTNSHADOW;
  if (type == SS_WHITERECT || type == SS_WHITEFRAME) color = COLOR_BTNHIGHLIGHT;
  switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
      FillRect(dc, &rc, GetSysColorBrush(color));
      break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      FrameRect(dc, &rc, GetSysColorBrush(color));
      break;
    case SS_ETCHEDHORZ:
      DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
      break;
    case SS_ETCHEDVERT:
      DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
      break;
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT);
      break;
    default:
      break;
  }
}

bool IsEtchedLine(DWORD style) {
  DWORD type = style & SS_TYPEMASK;
  return type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT;
}

// A sunken static and the etched lines have the half-sunken border of
// WS_EX_STATICEDGE.
LRESULT OnNcCreate(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  DWORD style = Style(h);
  if ((style & SS_SUNKEN) || IsEtchedLine(style)) {
    // Added at WM_NCCREATE, before the client area is first worked out, so the border already
    // counts when OnCreate measures the window.
    SetWindowLongW(h, GWL_EXSTYLE,
                   GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_STATICEDGE);
  }
  return DefWindowProcW(h, m, wp, lp);
}

// An etched line is its border alone: a horizontal one has no client height,
// a vertical one no client width, so the edge draws the two-pixel line.
void OnCreate(HWND h) {
  DWORD style = Style(h);
  if (!IsEtchedLine(style)) return;
  RECT wr, cr;
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  // Taking the client height away leaves just the borders: a window 10 high with a client height
  // of 8 becomes 2 high.
  int w = wr.right - wr.left, hgt = wr.bottom - wr.top;
  if ((style & SS_TYPEMASK) == SS_ETCHEDHORZ)
    hgt -= cr.bottom;
  else
    w -= cr.right;
  SetWindowPos(h, nullptr, 0, 0, w, hgt,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Notify(HWND h, WORD code) {
  if (Style(h) & SS_NOTIFY) ctrls_internal::NotifyParent(h, code);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = Style(h);
  DWORD type = style & SS_TYPEMASK;
  // The parent's colours are asked for with the drawing clipped to the
  // control, whose DC may be its parent's.
  IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
  auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(h, kFontOffset));
  if (type == SS_OWNERDRAW) {
    // The parent draws it all, in the colours and font it would give.
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    ControlBrush(h, dc, WM_CTLCOLORSTATIC);
    // The parent may destroy the control in either message, so both sends are followed by this
    // test.
    if (!IsWindow(h)) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = UINT(GetDlgCtrlID(h));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = rc;
    if (HWND parent = ctrls_internal::NotifyWindow(h))
      SendMessageW(parent, WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    if (!IsWindow(h)) return;
    if (old_font) SelectObject(dc, old_font);
    EndPaint(h, &ps);
    return;
  }
  HBRUSH brush = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
  if (!IsWindow(h)) return;
  // Since WM_ERASEBKGND does nothing, this is the only background fill; the content is drawn over
  // it.
  if (brush) FillRect(dc, &rc, brush);
  if (type == SS_BITMAP) {
    PaintBitmap(h, dc, rc, style);
  } else if (IsText(type)) {
    std::u16string text = WindowText(h);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    // Set after the parent was asked, so that grey wins over the parent's text colour while the
    // control is disabled.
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
  } else {
    PaintShape(dc, rc, type);
  }
  EndPaint(h, &ps);
}

LRESULT StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE:
      return OnNcCreate(h, m, wp, lp);
    case WM_CREATE:
      OnCreate(h);
      return 0;
    case WM_LBUTTONDOWN:
      Notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      Notify(h, STN_DBLCLK);
      return 0;
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control is transparent to the mouse and clicks go to the window
      // beneath, so a label does not block what it lies over.
      return (Style(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETFONT:
      SetWindowLongPtrW(h, kFontOffset, LONG_PTR(wp));
      // The low word of lParam is the sender's redraw flag.
      if (LOWORD(uintptr_t(lp))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(h, kFontOffset);
    case WM_SETTEXT: {
      // The default handler stores the text first, so the repaint that follows reads the new one.
      LRESULT r = DefWindowProcW(h, m, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      // A nonzero wParam means the window has just been enabled. The parent is told only with
      // SS_NOTIFY.
      Notify(h, wp ? STN_ENABLE : STN_DISABLE);
      return 0;
    case STM_SETICON:
      return LRESULT(SetIcon(h, reinterpret_cast<HICON>(wp)));
    case STM_GETICON:
      return GetWindowLongPtrW(h, kIconOffset);
    // A kind that does not match the style stores nothing and returns 0, which keeps an icon from
    // being read as a bitmap in the shared slot.
    case STM_SETIMAGE:
      // The image of the static's own kind: an icon or a bitmap.
      if (wp == IMAGE_ICON && (Style(h) & SS_TYPEMASK) == SS_ICON)
        return LRESULT(SetIcon(h, reinterpret_cast<HICON>(lp)));
      if (wp == IMAGE_BITMAP && (Style(h) & SS_TYPEMASK) == SS_BITMAP)
        return LRESULT(SetBitmap(h, reinterpret_cast<HBITMAP>(lp)));
      return 0;
    case STM_GETIMAGE: {
      DWORD type = Style(h) & SS_TYPEMASK;
      if ((wp == IMAGE_ICON && type == SS_ICON) ||
          (wp == IMAGE_BITMAP && type == SS_BITMAP))
        return GetWindowLongPtrW(h, kIconOffset);
      return 0;
    }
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
  // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and STN_DBLCLK depends on it.
  RegisterControlClass(u"Static", CS_DBLCLKS | CS_PARENTDC, &StaticProc,
                       kStaticExtra);
}

}  // namespace ctrls_internal
}  // namespace qs
