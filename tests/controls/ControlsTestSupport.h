// Pixel surfaces for the custom controls' tests: a top-down 32-bit DIB in a
// memory DC, to paint a control or a canvas onto and probe.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"
#include "common/FrameworkTestSupport.h"

namespace qs {

struct Surface32 {
  Surface32(int w, int h, COLORREF fill = RGB(255, 255, 255))
      : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    Fill(fill);
  }
  ~Surface32() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // 0x00BBGGRR.
  COLORREF At(int x, int y) const {
    uint32_t px = bits[y * width + x];
    return RGB(BYTE(px >> 16), BYTE(px >> 8), BYTE(px));
  }
  // Paints a control's face (its WM_PAINT with this DC).
  void Paint(TControl* control) {
    control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
  int width, height;
  HBITMAP bitmap;
  uint32_t* bits;
  HDC dc;
  HGDIOBJ old;
};

// What the display shows at a control's client point (its top-level
// window's surface).
inline COLORREF ShownPixel(Platform& platform, TControl* control, int x,
                           int y) {
  TWinControl* top = control->Parent();
  while (top->Parent()) top = top->Parent();
  HWND root = top->Handle();
  POINT p = control->ClientToScreen(POINT{x, y});
  RECT wr;
  GetWindowRect(root, &wr);
  uint32_t v = platform.WindowSurface(root)->Pixel(p.x - wr.left, p.y - wr.top);
  return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
}

inline int Red(COLORREF c) { return int(c & 0xFF); }
inline int Green(COLORREF c) { return int((c >> 8) & 0xFF); }
inline int Blue(COLORREF c) { return int((c >> 16) & 0xFF); }

}  // namespace qs
