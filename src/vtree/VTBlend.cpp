/*
 * Blends a rectangle of pixels into a 32-bit bitmap by direct access to its memory, taking them
 * from a second bitmap or from a single colour. AlphaBlend has View check and describe the bitmap
 * of each DC it uses, shifts logical coordinates by the window origin, leaves out what lies
 * outside the bitmaps, and returns false when a bitmap will not do.
 */
#include "vtree/VTBlend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qs {

namespace {

// A 32-bit DIB selected into `dc`: its first byte of row y (top-down).
struct DibView {
  uint8_t* bits = nullptr;
  int width = 0, height = 0, stride = 0;
  bool top_down = false;
  POINT origin{0, 0};  // the DC's window origin: logical to bitmap pixels
  uint8_t* Row(int y) const {
    // Bottom-up bitmaps store the last row first: with a height of 10, row 0 is nine strides into
    // the bits.
    return bits +
           static_cast<ptrdiff_t>(top_down ? y : height - 1 - y) * stride;
  }
};

bool View(HDC dc, DibView& v) {
  if (!dc) return false;
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION ds;
  // A bitmap that is not a DIB section fills only the smaller BITMAP, so its pixels cannot be
  // reached here.
  if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) < int(sizeof ds))
    return false;
  if (ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits) return false;
  v.bits = static_cast<uint8_t*>(ds.dsBm.bmBits);
  v.width = ds.dsBm.bmWidth;
  v.height = ds.dsBm.bmHeight;
  v.stride = ds.dsBm.bmWidthBytes;
  v.top_down = ds.dsBmih.biHeight < 0;
  GetWindowOrgEx(dc, &v.origin);
  return true;
}

inline uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

bool AlphaBlend(HDC source, HDC destination, const RECT& r, POINT target,
                TBlendMode mode, int constant_alpha, int bias) {
  DibView d;
  if (!View(destination, d)) return false;
  if (mode == bmConstantAlphaAndColor) {
    // The colour's bytes in the bitmap's blue, green, red order.
    const int c[4] = {int(GetBValue(bias)), int(GetGValue(bias)),
                      int(GetRValue(bias)), 0};
    int a = constant_alpha;
    int x1 = std::max<int>(r.left - d.origin.x, 0);
    int x2 = std::min<int>(r.right - d.origin.x, d.width);
    int y1 = std::max<int>(r.top - d.origin.y, 0);
    int y2 = std::min<int>(r.bottom - d.origin.y, d.height);
    for (int y = y1; y < y2; ++y) {
      uint8_t* p = d.Row(y) + x1 * 4;
      // Alpha counts in 256ths: 100 blended with 200 at 128 gives (100 * 128 + 200 * 128) / 256 =
      // 150.
      for (int x = x1; x < x2; ++x, p += 4)
        for (int k = 0; k < 4; ++k)
          p[k] = Clamp((p[k] * (256 - a) + c[k] * a) / 256);
    }
    return true;
  }
  DibView s;
  if (!View(source, s)) return false;
  int w = r.right - r.left, h = r.bottom - r.top;
  for (int row = 0; row < h; ++row) {
    int sy = r.top - s.origin.y + row, dy = target.y - d.origin.y + row;
    if (sy < 0 || sy >= s.height || dy < 0 || dy >= d.height) continue;
    const uint8_t* sp = s.Row(sy);
    uint8_t* dp = d.Row(dy);
    for (int col = 0; col < w; ++col) {
      int sx = r.left - s.origin.x + col, dx = target.x - d.origin.x + col;
      if (sx < 0 || sx >= s.width || dx < 0 || dx >= d.width) continue;
      const uint8_t* sv = sp + sx * 4;
      uint8_t* dv = dp + dx * 4;
      int a = constant_alpha;
      if (mode == bmPerPixelAlpha) a = sv[3];
      if (mode == bmMasterAlpha) a = sv[3] * constant_alpha / 256;
      // Here bias is an amount added after the mix, and Clamp holds the sum within 0 to 255; the
      // fourth byte is treated like the rest.
      for (int k = 0; k < 4; ++k)
        dv[k] = Clamp(dv[k] + (sv[k] - dv[k]) * a / 256 + bias);
    }
  }
  return true;
}

}  // namespace qs
