/*
 * Rewrites bitmap pixels in place, mixes colours channel by channel and paints gradients line by
 * line. The bitmap routines return at once for a null or empty bitmap and otherwise force it to 24
 * bits first, because they address the scan lines as packed B, G, R bytes. Colour arithmetic goes
 * through COLORREF values, where red is the lowest byte, the reverse of the order in a scan line.
 * GradientFill works out which lines need painting, takes their colours from a per-thread
 * TGradientCache and draws each line with its own brush.
 */
#include "skin/ImgUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Exceptions.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {

namespace {

// Walks every 24-bit pixel of a non-empty bitmap (B, G, R bytes).
template <class F>
void ForEachPixel24(TBitmap* bitmap, F f) {
  if (!bitmap || bitmap->Empty()) return;
  bitmap->SetPixelFormat(pf24bit);
  int w = bitmap->Width();
  for (int y = 0; y < bitmap->Height(); ++y) {
    // Each row is fetched anew because 24-bit rows are padded to a multiple of four bytes: a width
    // of 3 uses 9 bytes of 12.
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < w; ++x) f(row + 3 * x);
  }
}

int Red(COLORREF c) { return int(c & 0xFF); }
int Green(COLORREF c) { return int((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return int((c >> 16) & 0xFF); }
// Each channel must lie in 0..255; nothing is masked here, so a larger value would spill into the
// next channel.
COLORREF Rgb(int r, int g, int b) {
  return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

}  // namespace

void Grayscale(TBitmap* bitmap) {
  ForEachPixel24(bitmap, [](uint8_t* p) {
    uint8_t grey = uint8_t((p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = grey;
  });
}

void ReplaceMagenta(TBitmap* bitmap, TColor color) {
  COLORREF c = ColorToRGB(color);
  ForEachPixel24(bitmap, [&](uint8_t* p) {
    if (p[0] == 255 && p[1] == 0 && p[2] == 255) {
      p[0] = uint8_t(Blue(c));
      p[1] = uint8_t(Green(c));
      p[2] = uint8_t(Red(c));
    }
  });
}

void MirrorHorizontal(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  bitmap->SetPixelFormat(pf24bit);
  int w = bitmap->Width();
  std::vector<uint8_t> line(size_t(w) * 3);
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    std::memcpy(line.data(), row, line.size());
    // Reads come from the copy, since writing the left half of the row destroys the pixels its
    // right half needs. With w = 3, x = 0 takes pixel 2.
    for (int x = 0; x < w; ++x)
      std::memcpy(row + 3 * x, line.data() + 3 * (w - 1 - x), 3);
  }
}

void FlipVertical(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  bitmap->SetPixelFormat(pf24bit);
  int h = bitmap->Height();
  size_t bytes = size_t(bitmap->Width()) * 3;
  std::vector<uint8_t> line(bytes);
  // Each step swaps a pair, so going past the middle would undo the flip. The middle row of an odd
  // height stays where it is.
  for (int y = 0; y < h / 2; ++y) {
    auto* top = static_cast<uint8_t*>(bitmap->ScanLine(y));
    auto* bottom = static_cast<uint8_t*>(bitmap->ScanLine(h - 1 - y));
    std::memcpy(line.data(), top, bytes);
    std::memcpy(top, bottom, bytes);
    std::memcpy(bottom, line.data(), bytes);
  }
}

TColor BlendColors(TColor first, TColor second, int weight) {
  COLORREF a = ColorToRGB(first), b = ColorToRGB(second);
  // A weight of 100 already counts as per mille and gives a tenth of `first`, while 99 gives 99
  // percent; pure `first` takes 1000.
  int scale = weight < 100 ? 100 : 1000;
  weight = std::clamp(weight, 0, scale);
  auto mix = [&](int ca, int cb) {
    // Adding half the scale rounds to nearest: 255 over 0 at weight 50 is (12750 + 50) / 100 =
    // 128.
    return (cb * (scale - weight) + ca * weight + scale / 2) / scale;
  };
  return TColor(
      Rgb(mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b))));
}

int ColorSaturation(TColor color) {
  COLORREF c = ColorToRGB(color);
  int r = Red(c), g = Green(c), b = Blue(c);
  // Past this test the largest channel is at least 160, so the division below cannot be by zero.
  // For example, (200, 100, 50) gives 255 * 150 / 200 = 191.25, returned as 191.
  if (r < 160 && g < 160 && b < 160) return 200;
  int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return int(std::lround(255.0 * (hi - lo) / hi));
}

const std::vector<COLORREF>& TGradientCache::GradientTable(int count,
                                                           COLORREF start,
                                                           COLORREF end) {
  Assert(count >= 1);
  // Unused slots have size 0 and count is at least 1, so the size test keeps front() and back()
  // off empty vectors.
  for (int i = kSlots - 1; i >= 0; --i) {
    const std::vector<COLORREF>& t = slots_[size_t(i)];
    if (t.size() == size_t(count) && t.front() == start && t.back() == end) {
      last_slot_ = i;
      return t;
    }
  }
  last_slot_ = next_;
  // Slots are overwritten in turn however recently they were used; the 17th miss refills slot 0
  // and ends the life of references to its old table.
  next_ = (next_ + 1) % kSlots;
  std::vector<COLORREF>& t = slots_[size_t(last_slot_)];
  t.assign(size_t(count), 0);
  if (count == 1) {
    // Halfway, halved towards zero.
    t[0] = Rgb(Red(start) + (Red(end) - Red(start)) / 2,
               Green(start) + (Green(end) - Green(start)) / 2,
               Blue(start) + (Blue(end) - Blue(start)) / 2);
    return t;
  }
  int n = count - 1;
  auto step = [&](int s, int e, int i) {
    return s + int((int64_t(e - s) * i + n / 2) / n);
  };
  for (int i = 0; i < count; ++i)
    t[size_t(i)] =
        Rgb(step(Red(start), Red(end), i), step(Green(start), Green(end), i),
            step(Blue(start), Blue(end), i));
  return t;
}

void GradientFill(HDC dc, const RECT& rect, TColor start, bool vertical,
                  TColor end) {
  if (!RectVisible(dc, &rect)) return;
  int lines = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  if (lines <= 0) return;
  RECT clip;
  if (GetClipBox(dc, &clip) == ERROR) return;
  // Only the lines inside the clip box are drawn.
  int first = vertical ? clip.top - rect.top : clip.left - rect.left;
  int last = vertical ? clip.bottom - rect.top : clip.right - rect.left;
  first = std::max(first, 0);
  last = std::min(last, lines);
  if (first >= last) return;
  thread_local TGradientCache cache;
  const std::vector<COLORREF>& table =
      cache.GradientTable(lines, ColorToRGB(start), ColorToRGB(end));
  for (int i = first; i < last; ++i) {
    RECT line =
        vertical
            ? RECT{rect.left, rect.top + i, rect.right, rect.top + i + 1}
            : RECT{rect.left + i, rect.top, rect.left + i + 1, rect.bottom};
    HBRUSH brush = CreateSolidBrush(table[size_t(i)]);
    FillRect(dc, &line, brush);
    DeleteObject(brush);
  }
}

}  // namespace qs
