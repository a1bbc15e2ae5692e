// Icons, cursors and named bitmaps: the platform's own artwork, drawn in
// code at the size asked for, and the program's named bitmaps found by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {

// An icon or cursor: straight-alpha BGRA pixels (alpha 0 = transparent).
struct IconObj : GdiObject {
  IconObj() : GdiObject(kKindIcon) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  POINT hotspot;
  bool is_icon = true;
  int resource = 0;  // IDI_/IDC_ number it was drawn from (0: none)
};

// Registers a named bitmap of the program (LoadBitmapW(instance, name) with
// a non-null instance finds it first). The factory returns a new bitmap.
void RegisterNamedBitmap(std::u16string name, std::function<HBITMAP()> make);

// An icon or cursor's size, hot spot and straight-alpha BGRA pixels (for the
// display backends).
bool IconPixels(HICON icon, int* width, int* height,
                std::vector<uint32_t>* pixels, POINT* hotspot);

// A new icon from straight-alpha BGRA pixels.
HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels,
                           POINT hotspot, bool is_icon);

// A bitmap's pixels as 32-bit top-down rows (the top byte cleared below 32
// bits); `has_alpha` tells whether any pixel of a 32-bit bitmap has a
// non-zero top byte.
std::vector<uint32_t> BitmapPixels(HBITMAP bitmap, int* width, int* height,
                                   bool* has_alpha);

// Draws straight-alpha BGRA pixels of w x h, stretched to dw x dh at logical
// (x, y), blending by alpha.
void DrawPixelsBlended(HDC dc, int x, int y, int dw, int dh,
                       const uint32_t* pixels, int w, int h);

}  // namespace qs
