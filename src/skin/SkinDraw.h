// Drawing skin elements: the nine-piece renderer, the horizontal
// three-piece renderers, single frames of a strip, transparent blits with a
// key colour, window regions from bitmaps, and the small text and bitmap
// routines the painters share.
//
// A strip holds `frames` equal frames side by side, or stacked; frame k
// (from 1) is cut from it. Margins (left, top, right, bottom in a RECT) cut a
// frame into nine pieces: corners keep their size, edges stretch along
// their length, the centre stretches or is tiled. Stretching uses
// COLORONCOLOR (nearest pixel), so pieces abut without seams.
//
// Hostile geometry draws something sane or nothing: frame counts are taken
// into 1..the strip's length, frame indices into 1..frames, margins into
// 0..the frame, and an empty tile source draws nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/framework/Bitmap.h"

namespace qs {

class TCanvas;
class TControl;
class TDataSkinObject;

inline constexpr COLORREF kSkinKeyColor = 0xFF00FF;  // magenta

// The nine-piece rendering of frame `frame_index` of `bitmap` at the size
// of `target`, as a new bitmap (32 bits per pixel). Margins whose sum
// exceeds the target's width (or height) are dropped in that direction.
std::unique_ptr<TBitmap> RenderElement(const RECT& target, TBitmap* bitmap,
                                       const RECT& margins, bool stacked,
                                       bool tile, int frames, int frame_index);
// The same rendering copied to `rect` of `dc`, opaquely or with magenta
// left out. Nothing for an inverted rectangle or an empty bitmap.
void DrawElement(HDC dc, const RECT& rect, TBitmap* bitmap, bool stacked,
                 bool tile, bool transparent, int frames, int frame_index,
                 const RECT& margins);
// DrawElement with an element record's bitmap, strip, flags and margins
// (the centre tiled when its Tile is 1).
void DrawElement(HDC dc, const RECT& rect, const TDataSkinObject& element,
                 int frame_index);

// Three pieces across: the frame's left margin columns, its middle repeated
// at its own width, its right margin columns; each the target's height.
void DrawElementTiled(TCanvas* canvas, const RECT& rect, TBitmap* bitmap,
                      bool stacked, bool transparent, int frames,
                      int frame_index, const RECT& margins);
// Three pieces across stretched straight onto the DC; a frame wider than
// the target is stretched whole.
void StretchThreePart(HDC dc, const RECT& rect, TBitmap* bitmap, bool stacked,
                      int frames, int frame_index, const RECT& margins);
// Frame k of a side-by-side strip stretched to `rect`.
void DrawStripFrame(HDC dc, const RECT& rect, TBitmap* bitmap, bool transparent,
                    int frames, int frame_index);
// Frame k of a side-by-side strip at its own size, centred in `rect`.
void DrawFrameCentred(HDC dc, const RECT& rect, TBitmap* bitmap,
                      bool transparent, int frames, int frame_index);
// `source` of `bitmap` drawn repeatedly from the target's top-left while
// inside it; the last column and row are whole tiles. Nothing for an empty
// source.
void TileBitmap(TCanvas* canvas, const RECT& source, TBitmap* bitmap,
                const RECT& target);
// `bitmap` at the rectangle's top-left (at most the rectangle's size),
// leaving out the pixels of `key`.
void DrawTransparent(HDC dc, const RECT& rect, TBitmap* bitmap, COLORREF key);

// A region of every pixel of `bitmap` whose colour is outside the key's
// range (each channel from the key's up to the key's plus its tolerance),
// moved by (x, y). The caller owns the region; every temporary is gone.
HRGN RegionFromBitmap(TBitmap* bitmap, int x, int y, int red_tolerance,
                      int green_tolerance, int blue_tolerance, COLORREF key);

// What the control's parent shows under the control, painted into `dc`
// (the parent's WM_ERASEBKGND and WM_PAINT with the DC, its origin moved
// to the control's place and clipped to it).
void PaintParentBackground(TControl* control, HDC dc);

// ANSI (UTF-8) text as UTF-16.
std::u16string AnsiToWide(std::string_view text);
// DrawTextW of the whole text.
int DrawTextAW(HDC dc, std::u16string_view text, RECT* rect, UINT format);
// `destination` takes the size, format and pixels of `source`.
void CopyBitmap(TBitmap* source, TBitmap* destination);
// Turns a bitmap by 90 degrees in place, counter-clockwise / clockwise.
// The bitmap becomes 24-bit.
void RotateLeft(TBitmap* bitmap);
void RotateRight(TBitmap* bitmap);

// The margins of an element record as a RECT.
RECT ElementMargins(const TDataSkinObject& element);

}  // namespace qs
