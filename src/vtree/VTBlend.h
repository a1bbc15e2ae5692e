// Alpha blending of 32-bit device-independent bitmaps, channel by channel:
// the tree's blended selection, the rectangle selection and drag images.
#pragma once

#include "platform/gdi/WinGdi.h"

namespace qs {

enum TBlendMode {
  // d += (s - d) * ConstantAlpha / 256 + Bias
  bmConstantAlpha,
  // the same with the source pixel's own alpha
  bmPerPixelAlpha,
  // the source pixel's alpha scaled by ConstantAlpha / 256
  bmMasterAlpha,
  // no source: d = (d * (256 - ConstantAlpha) + C * ConstantAlpha) / 256 at
  // R itself, C being the COLORREF given in Bias
  bmConstantAlphaAndColor
};

// Blends `r` of `source` onto `destination` at `target` (mode
// bmConstantAlphaAndColor works on `r` of `destination` only). Both DCs
// must hold a 32-bit DIB section; false, with nothing drawn, otherwise.
// Results are clamped to 0..255 per byte; parts outside either bitmap are
// left out.
bool AlphaBlend(HDC source, HDC destination, const RECT& r, POINT target,
                TBlendMode mode, int constant_alpha, int bias);

}  // namespace qs
