// Bitmap and colour routines shared by the skin's loaders and painters:
// recolouring and mirroring of 24-bit bitmaps, colour blending, the
// saturation test used to derive colours, and gradient fills that keep
// their colour tables in a small cache.
//
// Colours are TColor: 0x00BBGGRR, or a system colour (negative), which the
// routines resolve with GetSysColor before using its channels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/framework/Graphics.h"

namespace qs {

class TBitmap;

// Every pixel becomes grey (R + G + B) div 3. The bitmap becomes 24-bit.
void Grayscale(TBitmap* bitmap);
// Every pixel that is exactly magenta (255, 0, 255) takes `color`. The
// bitmap becomes 24-bit.
void ReplaceMagenta(TBitmap* bitmap, TColor color);
// Left and right swapped.
void MirrorHorizontal(TBitmap* bitmap);
// Scan lines in reverse order.
void FlipVertical(TBitmap* bitmap);

// Per channel (second x (S - weight) + first x weight + S div 2) div S, S
// 100 for weights below 100 (percent) and 1000 from 100 on (per mille).
// Weights outside 0..S are taken as the nearest end.
TColor BlendColors(TColor first, TColor second, int weight);
// 200 when red, green and blue are all below 160; otherwise
// 255 x (max - min) / max to the nearest integer (0 for black).
int ColorSaturation(TColor color);

// Colour tables of gradients, 16 of them, reused in turn. One lives on each
// thread that paints gradients (GradientFill); tests make their own.
class TGradientCache {
 public:
  static constexpr int kSlots = 16;
  // The table of `count` colours from `start` to `end` (plain colours),
  // made in the next slot on a miss. EAssertionFailed for a count below 1.
  // The reference stays valid until the slot is reused.
  const std::vector<COLORREF>& GradientTable(int count, COLORREF start,
                                             COLORREF end);
  // The slot a table was found in or made in by the last call.
  int LastSlot() const { return last_slot_; }

 private:
  std::array<std::vector<COLORREF>, kSlots> slots_;
  int next_ = 0;
  int last_slot_ = -1;
};

// Fills `rect` with a linear gradient from `start` to `end`, one line at a
// time: lines stacked top to bottom when `vertical`, else columns left to
// right. Lines outside the DC's clip box are skipped.
void GradientFill(HDC dc, const RECT& rect, TColor start, bool vertical,
                  TColor end);

}  // namespace qs
