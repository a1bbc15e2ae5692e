// The icon's shapes are those of data/quillstack.svg on its 48 x 48 grid;
// each pixel averages 4 x 4 samples for smooth edges.
#include "app/ProgramIcon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gdi/Artwork.h"

namespace qs {
namespace {

struct TPointF {
  double x, y;
};

struct TShapeRect {
  double x, y, w, h;
  uint32_t rgb;
};

// Later entries cover earlier ones: the second paints over the left 5 units of the first.
constexpr TShapeRect kRects[] = {{8, 6, 30, 38, 0x3B6EA8},
                                 {8, 6, 5, 38, 0x2A5283},
                                 {16, 12, 18, 4, 0xE7D0C4},
                                 {16, 19, 14, 2, 0xE7D0C4},
                                 {36, 8, 4, 34, 0xF7F7F7}};
constexpr uint32_t kQuillFill = 0xFFFFFF;
constexpr uint32_t kQuillLine = 0x555555;
constexpr uint32_t kNibLine = 0x333333;

// Appends a cubic Bézier curve as 16 straight pieces. The loop starts at 1, so p0 is not added and
// must already be the last point; the final step, with t = 1, lands exactly on p3.
void AddCurve(std::vector<TPointF>& out, TPointF p0, TPointF p1, TPointF p2,
              TPointF p3) {
  constexpr int kSteps = 16;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps, u = 1 - t;
    out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x +
                       3 * u * t * t * p2.x + t * t * t * p3.x,
                   u * u * u * p0.y + 3 * u * u * t * p1.y +
                       3 * u * t * t * p2.y + t * t * t * p3.y});
  }
}

// The quill's outline: two curves joined at the nib.
std::vector<TPointF> QuillOutline() {
  // The second curve ends on this first point again, so the edge that closes the polygon has no
  // length.
  std::vector<TPointF> q{{42, 4}};
  AddCurve(q, {42, 4}, {30, 10}, {24, 22}, {20, 40});
  q.push_back({23, 40});
  AddCurve(q, {23, 40}, {26, 26}, {32, 14}, {42, 4});
  return q;
}

// Even-odd test: each edge crossed by a ray from p towards larger x flips the answer. A level edge
// fails the first comparison, which also keeps the division from having a zero divisor.
bool Inside(const std::vector<TPointF>& poly, TPointF p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const TPointF a = poly[i], b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) &&
        p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      in = !in;
  }
  return in;
}

double SegmentDistance(TPointF p, TPointF a, TPointF b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = dx * dx + dy * dy;
  // t is the place along the segment nearest to p. A segment of no length, such as the quill's
  // closing edge, takes t = 0 and measures to its single point.
  double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
  // Without the clamp the distance would be to the endless line through a and b.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double OutlineDistance(const std::vector<TPointF>& poly, TPointF p) {
  double d = 1e9;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    d = std::min(d, SegmentDistance(p, poly[j], poly[i]));
  return d;
}

// The colour at a point of the 48 x 48 grid; false where nothing is drawn.
bool ColourAt(const std::vector<TPointF>& quill, TPointF p, uint32_t& rgb) {
  bool any = false;
  // The parts are tested from back to front and the last hit sets the colour, so the order of
  // these blocks is the order of painting.
  for (const TShapeRect& r : kRects)
    if (p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) {
      rgb = r.rgb;
      any = true;
    }
  if (Inside(quill, p)) {
    rgb = kQuillFill;
    any = true;
  }
  if (OutlineDistance(quill, p) <= 0.5) {
    rgb = kQuillLine;
    any = true;
  }
  if (SegmentDistance(p, {20, 40}, {18, 45}) <= 0.75) {
    rgb = kNibLine;
    any = true;
  }
  return any;
}

}  // namespace

HICON CreateProgramIcon(int size) {
  // A size below 1 would give a division by zero in the scale.
  size = std::max(size, 1);
  const std::vector<TPointF> quill = QuillOutline();
  constexpr int kSamples = 4;
  const double scale = 48.0 / size;
  std::vector<uint32_t> pixels(size_t(size) * size_t(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 x 4 division. At size 48 the scale is 1, and pixel 0
          // is sampled at 0.125, 0.375, 0.625 and 0.875.
          const TPointF p{(x + (sx + 0.5) / kSamples) * scale,
                          (y + (sy + 0.5) / kSamples) * scale};
          uint32_t rgb = 0;
          if (!ColourAt(quill, p, rgb)) continue;
          r += (rgb >> 16) & 0xFF;
          g += (rgb >> 8) & 0xFF;
          b += rgb & 0xFF;
          ++covered;
        }
      // The pixel stays 0, fully transparent, and the averages below never divide by zero.
      if (covered == 0) continue;
      // Straight alpha: the colour of what covers the pixel, its share as
      // alpha.
      const auto channel = [&](double sum) {
        return uint32_t(std::lround(sum / covered));
      };
      // With 8 of 16 samples covered this is 127.5, rounded to 128.
      const uint32_t alpha =
          uint32_t(std::lround(255.0 * covered / (kSamples * kSamples)));
      pixels[size_t(y) * size_t(size) + size_t(x)] =
          alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  return CreateIconFromPixels(size, size, pixels.data(), POINT{0, 0}, true);
}

}  // namespace qs
