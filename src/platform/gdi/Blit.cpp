// Raster operations and blits: the ternary raster operation evaluator with
// its fast paths, brushes realised as paints, PatBlt, FillRect, BitBlt,
// StretchBlt, MaskBlt, TransparentBlt, AlphaBlend, ScrollDC and pixels.
//
// A ternary raster operation code is a truth table: bit (P << 2 | S << 1 | D)
// of the code's index byte (bits 16-23 of the DWORD) is the result for the
// pattern, source and destination bits P, S and D. Every operation applies
// bitwise to the 32 bits of a pixel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/GdiObjects.h"

namespace qs {

// ---------------------------------------------------------------- evaluator

uint32_t Rop3Pixel(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  // Builds the result from the rows of the truth table: each set bit i adds the positions where P,
  // S and D have exactly the values that i encodes. For 0xCC bits 2, 3, 6 and 7 are set, which are
  // the four rows with S = 1, so the result is s.
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Turns a two-operand pen mode, numbered from 1, into the three-operand code with the same effect
// and no dependence on the source. Mode 13 has table 12, set where P = 1, and becomes 0xF0; mode 7
// has table 6 and becomes 0x5A, P xor D.
uint8_t Rop2ToRop3(int rop2) {
  int table = (rop2 - 1) & 0xF;  // bit (P << 1 | D)
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    // Bit 1 of i, the source, is ignored, so both of its values get the same result and UsesSrc is
    // false for the code.
    if ((table >> (p * 2 + d)) & 1) r |= uint8_t(1 << i);
  }
  return r;
}

namespace {

// Compares the table rows with S = 1 to those with S = 0; if they agree, the source can't matter.
// 0xCC gives 0x33 against 0x00 and needs a source; 0xF0 gives 0x30 on both sides and doesn't.
inline bool UsesSrc(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
// The same test for the pattern: the upper four table rows have P = 1, the lower four P = 0. For
// 0xCC both halves are 0xC, so no brush is needed.
inline bool UsesPat(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// Runs one operation over a row. `p` is a row of pattern pixels, or null when the single colour
// `ps` serves for all; a null `s` reads as 0. Where the mask `m` is 0 the destination is left
// alone. The choices are made outside the unmasked loops, which keeps those loops simple.
template <typename F>
inline void Apply(uint32_t* d, const uint32_t* s, const uint32_t* p,
                  uint32_t ps, const uint8_t* m, int n, F f) {
  if (m) {
    for (int i = 0; i < n; ++i)
      if (m[i]) d[i] = f(p ? p[i] : ps, s ? s[i] : 0, d[i]);
    return;
  }
  if (p) {
    if (s)
      for (int i = 0; i < n; ++i) d[i] = f(p[i], s[i], d[i]);
    else
      for (int i = 0; i < n; ++i) d[i] = f(p[i], 0u, d[i]);
  } else {
    if (s)
      for (int i = 0; i < n; ++i) d[i] = f(ps, s[i], d[i]);
    else
      for (int i = 0; i < n; ++i) d[i] = f(ps, 0u, d[i]);
  }
}

}  // namespace

// The row routine behind fills and blits. Common codes get their own expression; the rest go
// through the general evaluator. Rows are n pixels long and the caller has already clipped them.
void RopRow(uint8_t rop, uint32_t* d, const uint32_t* s, const uint32_t* p,
            uint32_t ps, const uint8_t* m, int n) {
  using U = uint32_t;
  switch (rop) {
    case 0xAA:  // D
      return;
    case 0xCC:  // S
      if (!m && s) {
        // A plain copy. memmove is used because source and destination may be the same row.
        std::memmove(d, s, size_t(n) * 4);
        return;
      }
      return Apply(d, s, p, ps, m, n, [](U, U s, U) { return s; });
    case 0xF0:  // P
      // One colour without a mask is a simple fill; patterns and masks need the per-pixel loop.
      if (!m && !p) {
        std::fill_n(d, n, ps);
        return;
      }
      return Apply(d, s, p, ps, m, n, [](U p, U, U) { return p; });
    case 0x00:
      return Apply(d, s, p, ps, m, n, [](U, U, U) { return 0u; });
    case 0xFF:
      return Apply(d, s, p, ps, m, n, [](U, U, U) { return ~0u; });
    case 0x55:
      return Apply(d, s, p, ps, m, n, [](U, U, U d) { return ~d; });
    case 0x5A:
      return Apply(d, s, p, ps, m, n, [](U p, U, U d) { return p ^ d; });
    case 0x66:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return s ^ d; });
    case 0x88:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return s & d; });
    case 0xEE:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return s | d; });
    case 0x33:
      return Apply(d, s, p, ps, m, n, [](U, U s, U) { return ~s; });
    case 0x44:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return s & ~d; });
    case 0x22:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return ~s & d; });
    case 0xBB:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return ~s | d; });
    case 0x11:
      return Apply(d, s, p, ps, m, n, [](U, U s, U d) { return ~(s | d); });
    case 0xC0:
      return Apply(d, s, p, ps, m, n, [](U p, U s, U) { return p & s; });
    case 0xA0:
      return Apply(d, s, p, ps, m, n, [](U p, U, U d) { return p & d; });
    case 0xFA:
      return Apply(d, s, p, ps, m, n, [](U p, U, U d) { return p | d; });
    case 0x0F:
      return Apply(d, s, p, ps, m, n, [](U p, U, U) { return ~p; });
    case 0xB8:  // PSDPxax: S selects D (1) or P (0)
      return Apply(d, s, p, ps, m, n,
                   [](U p, U s, U d) { return (s & d) | (~s & p); });
    case 0xE2:  // DSPDxax: S selects P (1) or D (0)
      return Apply(d, s, p, ps, m, n,
                   [](U p, U s, U d) { return (s & p) | (~s & d); });
    // Codes without a case of their own run the eight-step evaluation for each pixel, which gives
    // the same result but more slowly.
    default: {
      uint8_t r = rop;
      return Apply(d, s, p, ps, m, n,
                   [r](U p, U s, U d) { return Rop3Pixel(r, p, s, d); });
    }
  }
}

// ---------------------------------------------------------------- paints

namespace {

// 8 x 8 hatch tiles, one byte a row, leftmost pixel in the high bit.
constexpr uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // \ forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // / backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Colour as drawn into the DC: a monochrome DC takes the nearer of black and
// white.
uint32_t DcPixel(const DcObj& dc, COLORREF c) {
  // The weights and threshold match those of WhiteBit in Bitmap.cpp, so a colour chosen here
  // becomes the same bit when the bitmap is stored.
  if (dc.Mono()) {
    int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    return lum >= 12750 ? 0xFFFFFFu : 0u;
  }
  return ColorToPixel(PlainColor(c));
}

}  // namespace

// Wraps one colour as a solid paint, already reduced to black or white for a monochrome DC.
Paint RealizeColor(DcObj& dc, COLORREF color) {
  Paint p;
  p.pixel = DcPixel(dc, color);
  return p;
}

// Turns a brush into pixels for this DC. The result depends on the DC's current colours,
// background mode and brush origin, so it is made afresh for each drawing call. A missing or null
// brush gives a paint marked `none`.
Paint RealizeBrush(DcObj& dc, const BrushObj* b) {
  Paint p;
  if (!b || b->style == BS_NULL) {
    p.none = true;
    return p;
  }
  // Tiles are anchored to the brush origin in surface coordinates and not to the shape being
  // filled, so neighbouring fills join without a seam.
  p.org_x = dc.origin.x + dc.st.brush_org.x;
  p.org_y = dc.origin.y + dc.st.brush_org.y;
  switch (b->style) {
    case BS_SOLID:
      // A brush flagged `dc_brush` has no fixed colour; it follows the DC's own brush colour.
      p.pixel = DcPixel(dc, b->dc_brush ? dc.st.dc_brush_color : b->color);
      return p;
    case BS_HATCHED: {
      p.solid = false;
      p.w = p.h = 8;
      p.tile.resize(64);
      uint32_t fg = DcPixel(dc, b->color), bg = DcPixel(dc, dc.st.bk_color);
      bool transparent = dc.st.bk_mode == TRANSPARENT;
      // With a transparent background only the hatch lines are painted; the mask is 0 in the gaps
      // and RopRow skips them. An empty mask means that every pixel is painted.
      if (transparent) p.mask.resize(64);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // The high bit is the left pixel: the vertical hatch byte 0x08 has bit 3 set, so column
          // 7 - 3 = 4 is lit. The hatch number indexes the table unchecked and must be 0 to 5.
          bool on = (kHatch[b->hatch][y] >> (7 - x)) & 1;
          p.tile[size_t(y * 8 + x)] = on ? fg : bg;
          if (transparent) p.mask[size_t(y * 8 + x)] = on;
        }
      return p;
    }
    case BS_PATTERN: {
      p.solid = false;
      p.w = b->pat_w;
      p.h = b->pat_h;
      // A copy, as the recolouring below depends on the DC and must not alter the brush.
      p.tile = b->pat;
      if (b->pat_mono && !dc.Mono()) {
        // Monochrome pattern: 0 bits take the text colour, 1 bits the
        // background colour.
        uint32_t fg = DcPixel(dc, dc.st.text_color);
        uint32_t bg = DcPixel(dc, dc.st.bk_color);
        for (uint32_t& px : p.tile) px = (px & 0xFFFFFF) ? bg : fg;
      } else if (!b->pat_mono && dc.Mono()) {
        // A coloured pattern on a monochrome DC is cut to black and white pixel by pixel, by
        // brightness.
        for (uint32_t& px : p.tile) px = DcPixel(dc, PixelToColor(px));
      }
      return p;
    }
    default:
      p.none = true;
      return p;
  }
}

// ---------------------------------------------------------------- scopes

DrawScope::DrawScope(DcObj& dc, RECT bounds) : dc_(dc) {
  // Opens a drawing session on part of the DC's surface. The constructor brings the shadow up to
  // date and the destructor writes it back, so pixels must be changed while the scope is alive.
  // Callers check ok() first, as there may be no surface or nothing inside its bounds.
  Surface* s = dc.Target();
  if (!s) return;
  bounds_ = IntersectRc(bounds, s->Bounds());
  if (EmptyRc(bounds_)) return;
  // Set once there is something to draw; the destructor takes a missing surface to mean that there
  // is nothing to store or report.
  surface_ = s;
  // Needed even when drawing covers little of the area, because the destructor stores the whole
  // rectangle and would write back outdated pixels otherwise.
  if (BitmapObj* bm = dc.Bitmap()) bm->Load(bounds_);
}

DrawScope::~DrawScope() {
  if (!surface_) return;
  // Writes the drawn pixels back into the native bits and then marks the rectangle as changed on
  // the surface.
  if (BitmapObj* bm = dc_.Bitmap()) bm->Store(bounds_);
  surface_->AddDamage(bounds_);
}

namespace {

// The remainder in C++ takes the sign of the left operand, so it is moved into 0 to m - 1: -3 with
// m = 8 gives 5. Pixels left of or above the brush origin thus continue the pattern.
inline int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// Pattern (and mask) pixels of a row segment.
void PatternRow(const Paint& paint, int x, int y, int n, uint32_t* out,
                uint8_t* mask_out) {
  // Finds the tile row and starting column for the segment's first pixel. The column then counts
  // up and wraps, which saves a division for each pixel. `mask_out` is left untouched when the
  // paint has no mask.
  int ty = Mod(y - paint.org_y, paint.h);
  const uint32_t* row = &paint.tile[size_t(ty) * paint.w];
  const uint8_t* mrow =
      paint.mask.empty() ? nullptr : &paint.mask[size_t(ty) * paint.w];
  int tx = Mod(x - paint.org_x, paint.w);
  for (int i = 0; i < n; ++i) {
    out[i] = row[tx];
    if (mrow) mask_out[i] = mrow[tx];
    if (++tx == paint.w) tx = 0;
  }
}

void PaintBoxes(Surface& s, const pixman_box32_t* boxes, int count,
                const Paint& paint, uint8_t rop) {
  std::vector<uint32_t> pat;
  std::vector<uint8_t> mask;
  for (int b = 0; b < count; ++b) {
    const pixman_box32_t& box = boxes[b];
    int n = box.x2 - box.x1;
    if (n <= 0) continue;
    if (paint.solid) {
      // pixman_fill takes its stride as a count of 32-bit words. Surfaces with a negative stride,
      // such as bottom-up DIB sections, go through RopRow instead.
      if (rop == 0xF0 && s.stride > 0) {
        pixman_fill(reinterpret_cast<uint32_t*>(s.bits), s.stride / 4, 32,
                    box.x1, box.y1, n, box.y2 - box.y1, paint.pixel);
        continue;
      }
      for (int y = box.y1; y < box.y2; ++y)
        RopRow(rop, s.Row(y) + box.x1, nullptr, nullptr, paint.pixel, nullptr,
               n);
      continue;
    }
    pat.resize(size_t(n));
    mask.resize(size_t(n));
    for (int y = box.y1; y < box.y2; ++y) {
      PatternRow(paint, box.x1, y, n, pat.data(), mask.data());
      // An empty paint mask is passed on as null, since `mask` then holds nothing of use.
      RopRow(rop, s.Row(y) + box.x1, nullptr, pat.data(), 0,
             paint.mask.empty() ? nullptr : mask.data(), n);
    }
  }
}

}  // namespace

void PaintRegion(DcObj& dc, const Region& area, const Paint& paint,
                 uint8_t rop) {
  // A null brush draws nothing, but an operation that ignores the pattern, such as inverting,
  // still runs.
  if (paint.none && UsesPat(rop)) return;
  // This code leaves the destination as it is, so loading, storing and reporting damage can be
  // skipped.
  if (rop == 0xAA) return;
  Region r = area;
  r.Intersect(dc.Clip());
  if (r.Empty()) return;
  // Lives until the function returns, so the pixels are stored after PaintBoxes has finished.
  DrawScope scope(dc, r.Box());
  if (!scope.ok()) return;
  auto [boxes, n] = r.Boxes();
  PaintBoxes(scope.surface(), boxes, n, paint, rop);
}

void PaintRect(DcObj& dc, const RECT& rc, const Paint& paint, uint8_t rop) {
  if (EmptyRc(rc)) return;
  if (paint.none && UsesPat(rop)) return;
  const Region& clip = dc.Clip();
  auto [cb, cn] = clip.Boxes();
  // With a clip of a single rectangle, a plain intersection does and no regions need be built.
  // Other clips take the general path through PaintRegion.
  if (cn == 1) {
    RECT c = IntersectRc(rc, RECT{cb[0].x1, cb[0].y1, cb[0].x2, cb[0].y2});
    if (EmptyRc(c)) return;
    DrawScope scope(dc, c);
    if (!scope.ok()) return;
    pixman_box32_t box{c.left, c.top, c.right, c.bottom};
    PaintBoxes(scope.surface(), &box, 1, paint, rop);
    return;
  }
  PaintRegion(dc, Region(rc), paint, rop);
}

// ---------------------------------------------------------------- fills

namespace {
// Swaps the edges of a rectangle given the wrong way round, so a negative width or height still
// covers an area.
RECT Normalized(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The rectangle of w x h pixels at (x, y), without overflow.
RECT SpanRect(int x, int y, int w, int h) {
  return RECT{x, y, Coord(int64_t(x) + w), Coord(int64_t(y) + h)};
}

// A brush given as a handle, or as a system colour index + 1.
// A brush handle, or a system colour's number + 1 (COLOR_MENUBAR + 1 at
// most) standing for that colour's brush.
const BrushObj* BrushArg(HBRUSH brush) {
  // Small values can't be told from handles by type, so the range decides: 1 to kSysColorCount are
  // system colours, with 1 standing for colour 0.
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v > 0 && v <= uintptr_t(kSysColorCount))
    return GetObj<BrushObj>(GetSysColorBrush(int(v - 1)), OBJ_BRUSH);
  return GetObj<BrushObj>(brush, OBJ_BRUSH);
}
}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  // Without a brush, the one selected in the DC.
  const BrushObj* b = brush ? BrushArg(brush) : dc->st.brush.obj.get();
  if (!b) return FALSE;
  // 0xF0 copies the pattern, so the brush simply replaces what was there.
  PaintRect(*dc, dc->ToSurface(*rect), RealizeBrush(*dc, b), 0xF0);
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcObj* dc = GetDc(hdc);
  const BrushObj* b = BrushArg(brush);
  if (!dc || !rect || !b) return FALSE;
  RECT r = dc->ToSurface(*rect);
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  Region ring(r);
  // Cuts the inside out, which leaves a border one pixel wide: a 10 x 6 rectangle loses an 8 x 4
  // middle. Painting the ring as one region keeps corners from being painted twice.
  ring.Subtract(Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}));
  PaintRegion(*dc, ring, RealizeBrush(*dc, b), 0xF0);
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect) return FALSE;
  // 0x55 inverts the destination and needs no brush, so an empty paint will do. A second call with
  // the same rectangle restores the pixels.
  PaintRect(*dc, Normalized(dc->ToSurface(*rect)), Paint{}, 0x55);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  // Bits 16 to 23 of the code are the truth table; the other bits aren't needed here.
  uint8_t code = uint8_t(rop >> 16);
  // There is no source DC here, so an operation that depends on one fails instead of reading
  // zeros.
  if (UsesSrc(code)) return FALSE;
  RECT r = Normalized(SpanRect(dc->Sx(x), dc->Sy(y), w, h));
  Paint paint =
      UsesPat(code) ? RealizeBrush(*dc, dc->st.brush.obj.get()) : Paint{};
  PaintRect(*dc, r, paint, code);
  return TRUE;
}

// ---------------------------------------------------------------- pixels

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return kClrInvalid;
  int sx = dc->Sx(x), sy = dc->Sy(y);
  // A pixel outside the clip reports failure, which is how a caller can tell that nothing was
  // drawn.
  if (!dc->Clip().Contains(sx, sy)) return kClrInvalid;
  DrawScope scope(*dc, RECT{sx, sy, sx + 1, sy + 1});
  if (!scope.ok()) return kClrInvalid;
  uint32_t px = RealizeColor(*dc, color).pixel;
  scope.surface().Row(sy)[sx] = px;
  // Returns the colour used and not the one asked for: on a monochrome DC that is black or white.
  return PixelToColor(px);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) {
  return SetPixel(dc, x, y, color) != kClrInvalid;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return kClrInvalid;
  int sx = dc->Sx(x), sy = dc->Sy(y);
  Surface* s = dc->Target();
  if (!s || !dc->Clip().Contains(sx, sy)) return kClrInvalid;
  // Refreshes this one pixel first, as the program may have written to a DIB section's bits
  // directly.
  if (BitmapObj* bm = dc->Bitmap()) bm->Load(RECT{sx, sy, sx + 1, sy + 1});
  return PixelToColor(s->Row(sy)[sx] & 0xFFFFFF);
}

// ---------------------------------------------------------------- blits

namespace {

// A source of pixels for a blit, already converted for the destination DC,
// addressed in destination surface coordinates.
class Source {
 public:
  virtual ~Source() = default;
  // Pixels of destination row y, columns [x, x + n); may return a pointer
  // into the source or fill `tmp`.
  virtual const uint32_t* Row(int x, int y, int n, uint32_t* tmp) = 0;
};

// Conversion is needed just when one side is monochrome and the other isn't.
enum class Convert { kNone, kMonoToColor, kColorToMono };

// Maps a source pixel to the destination's kind. It is applied before the raster operation, so
// that works on pixels of one kind.
struct Conversion {
  Convert kind = Convert::kNone;
  uint32_t fg = 0, bg = 0xFFFFFF, key = 0;  // text, background, source bk

  uint32_t operator()(uint32_t px) const {
    switch (kind) {
      case Convert::kMonoToColor:
        // A white source pixel, bit 1, takes the background colour and a black one the text
        // colour.
        return (px & 0xFFFFFF) ? bg : fg;
      case Convert::kColorToMono:
        // An exact comparison, not a brightness test: pixels in the source's background colour
        // become white and all others black. This is how a mask is made from a picture with a
        // known background.
        return (px & 0xFFFFFF) == key ? 0xFFFFFFu : 0u;
      default:
        return px;
    }
  }
};

// Colours come from different sides: going to colour, the destination DC's text and background
// colours are used; going to monochrome, the source DC's background colour.
Conversion ConversionFor(const DcObj& dst, const DcObj& src) {
  Conversion c;
  if (src.Mono() && !dst.Mono()) {
    c.kind = Convert::kMonoToColor;
    c.fg = ColorToPixel(dst.st.text_color);
    c.bg = ColorToPixel(dst.st.bk_color);
  } else if (!src.Mono() && dst.Mono()) {
    c.kind = Convert::kColorToMono;
    c.key = ColorToPixel(src.st.bk_color);
  }
  return c;
}

// Unscaled source: destination (x, y) reads source (x + dx, y + dy).
class DirectSource : public Source {
 public:
  // Keeps a plain pointer to the surface, which has to outlive this object.
  DirectSource(Surface* s, int dx, int dy, Conversion conv)
      : s_(s), dx_(dx), dy_(dy), conv_(conv) {}
  const uint32_t* Row(int x, int y, int n, uint32_t* tmp) override {
    const uint32_t* p = s_->Row(y + dy_) + x + dx_;
    // Without conversion the row is handed out in place, uncopied. Where the source is the
    // destination surface, that works as long as both offsets are 0, since each pixel is read
    // before it is overwritten.
    if (conv_.kind == Convert::kNone) return p;
    for (int i = 0; i < n; ++i) tmp[i] = conv_(p[i]);
    return tmp;
  }

 private:
  Surface* s_;
  int dx_, dy_;
  Conversion conv_;
};

// A buffered copy (overlapping blits within one surface, stretched sources).
class BufferSource : public Source {
 public:
  // Allocates one pixel for each position of `area`, given in destination coordinates. The creator
  // must fill it before RunBlit reads from it.
  BufferSource(RECT area) : area_(area) {
    w_ = area.right - area.left;
    buf_.resize(size_t(std::max(w_, 0)) *
                size_t(std::max(area.bottom - area.top, 0)));
  }
  uint32_t* At(int x, int y) {
    // Coordinates aren't checked; they must lie within the area given to the constructor.
    return &buf_[size_t(y - area_.top) * w_ + (x - area_.left)];
  }
  // Ignores the length: a segment of a box inside the area lies within one buffer row.
  const uint32_t* Row(int x, int y, int, uint32_t*) override {
    return At(x, y);
  }

 private:
  RECT area_;
  int w_ = 0;
  std::vector<uint32_t> buf_;
};

// Runs a raster operation over `dest_rect` (surface coordinates) of `dc`
// within its clipping, reading `src` and, with `mask_of`, choosing per pixel
// between two operations.
struct MaskInfo {
  // Borrowed, and its shadow must be loaded over the needed part before RunBlit starts.
  BitmapObj* bitmap = nullptr;
  int dx = 0, dy = 0;  // mask pixel = dest + (dx, dy)
  // The operation where the mask is white, and the one where it is black.
  uint8_t fore = 0, back = 0;
};

void RunBlit(DcObj& dc, const Region& area, Source* src, uint8_t rop,
             const MaskInfo* mask) {
  // The common end of the blits. `area` must already be cut to the clip and to what the source and
  // mask can supply, because rows are read here without further checks.
  if (area.Empty()) return;
  // With a mask, callers pass the foreground operation as `rop`, so both operations are covered by
  // this test.
  bool pat_used = UsesPat(rop) || (mask && UsesPat(mask->back));
  Paint paint = pat_used ? RealizeBrush(dc, dc.st.brush.obj.get()) : Paint{};
  // A null brush counts as black here, because the source part of the operation still has to be
  // drawn.
  if (pat_used && paint.none) paint = RealizeColor(dc, 0);
  DrawScope scope(dc, area.Box());
  if (!scope.ok()) return;
  Surface& s = scope.surface();
  auto [boxes, count] = area.Boxes();
  int maxw = 0;
  for (int i = 0; i < count; ++i)
    maxw = std::max(maxw, boxes[i].x2 - boxes[i].x1);
  // Sized for the widest box, so the same buffers serve every row.
  std::vector<uint32_t> tmp(size_t(maxw) + 1), pat(size_t(maxw) + 1);
  std::vector<uint8_t> pmask(size_t(maxw) + 1);
  for (int b = 0; b < count; ++b) {
    const pixman_box32_t& box = boxes[b];
    int n = box.x2 - box.x1;
    for (int y = box.y1; y < box.y2; ++y) {
      const uint32_t* srow = src ? src->Row(box.x1, y, n, tmp.data()) : nullptr;
      const uint32_t* prow = nullptr;
      uint8_t* pm = nullptr;
      if (pat_used && !paint.solid) {
        PatternRow(paint, box.x1, y, n, pat.data(), pmask.data());
        prow = pat.data();
        // A transparent hatch leaves gaps, and in those RopRow keeps the destination whatever the
        // source holds.
        if (!paint.mask.empty()) pm = pmask.data();
      }
      uint32_t* drow = s.Row(y) + box.x1;
      if (!mask) {
        RopRow(rop, drow, srow, prow, paint.pixel, pm, n);
        continue;
      }
      const uint32_t* mrow =
          mask->bitmap->surface->Row(y + mask->dy) + box.x1 + mask->dx;
      for (int i = 0; i < n; ++i) {
        uint8_t r = (mrow[i] & 0xFFFFFF) ? mask->fore : mask->back;
        uint32_t p = prow ? prow[i] : paint.pixel;
        // The operation may change from pixel to pixel, so the general evaluator is used for each
        // instead of a row routine.
        drow[i] = Rop3Pixel(r, p, srow ? srow[i] : 0, drow[i]);
      }
    }
  }
}

// The visible part of a destination rectangle (surface coordinates).
Region DestArea(DcObj& dc, const RECT& r) {
  // Clipping is done on the destination side in surface coordinates; an empty result means that
  // nothing is visible, which callers treat as success.
  Region a(r);
  a.Intersect(dc.Clip());
  return a;
}

// Two DCs can share one surface, so the surfaces are compared and not the DCs.
bool SameTarget(DcObj& a, DcObj& b) { return a.Target() == b.Target(); }

// Source rectangle (surface coordinates of the source DC) for a blit.
RECT SourceRect(DcObj& src, int x, int y, int w, int h) {
  return SpanRect(src.Sx(x), src.Sy(y), w, h);
}

// Nearest source index of destination index i of n, for a source of m.
inline int NearestIndex(int i, int n, int m) {
  // Samples at the centre of the destination pixel: shrinking 4 to 2 reads pixels 1 and 3, and
  // enlarging 2 to 4 reads 0, 0, 1, 1. For i from 0 to n - 1 the result stays within 0 to m - 1.
  return int((int64_t(2 * i + 1) * m) / (2 * int64_t(n)));
}

}  // namespace

BOOL BitBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy,
            DWORD rop) {
  DcObj* dst = GetDc(hdest);
  if (!dst) return FALSE;
  uint8_t code = uint8_t(rop >> 16);
  // Operations that ignore the source are plain fills, and for these `hsrc` isn't looked at.
  if (!UsesSrc(code)) return PatBlt(hdest, x, y, w, h, rop);
  DcObj* src = GetDc(hsrc);
  if (!src) return FALSE;
  // A negative extent starts the rectangles that much earlier.
  if (w < 0) {
    // With x = 10 and w = -4 the copy covers columns 6 to 9. Both rectangles move together, so the
    // picture isn't mirrored.
    x = Coord(int64_t(x) + w);
    sx = Coord(int64_t(sx) + w);
    w = Coord(-int64_t(w));
  }
  if (h < 0) {
    y = Coord(int64_t(y) + h);
    sy = Coord(int64_t(sy) + h);
    h = Coord(-int64_t(h));
  }
  Surface* ss = src->Target();
  if (!ss || !dst->Target()) return FALSE;
  RECT d = SpanRect(dst->Sx(x), dst->Sy(y), w, h);
  RECT s = SourceRect(*src, sx, sy, w, h);
  // The shift from destination to source coordinates, the same for each pixel of the copy.
  int dx = s.left - d.left, dy = s.top - d.top;
  // Only pixels that exist in the source are copied.
  RECT s_in_d = IntersectRc(s, ss->Bounds());
  // Moves the usable part of the source back into destination coordinates. If the source starts 3
  // columns left of its surface, the first 3 destination columns are dropped and keep their
  // pixels.
  s_in_d = RECT{s_in_d.left - dx, s_in_d.top - dy, s_in_d.right - dx,
                s_in_d.bottom - dy};
  Region area = DestArea(*dst, IntersectRc(d, s_in_d));
  if (area.Empty()) return TRUE;
  RECT ab = area.Box();
  RECT need{ab.left + dx, ab.top + dy, ab.right + dx, ab.bottom + dy};
  // Loads just the part that will be read, in source coordinates; the destination's part is loaded
  // later by RunBlit's scope.
  if (BitmapObj* bm = src->Bitmap()) bm->Load(need);
  Conversion conv = ConversionFor(*dst, *src);
  // Without the buffer, a copy that moves down would read rows it had already overwritten. With no
  // shift each pixel reads itself, so that case needs no buffer.
  if (SameTarget(*dst, *src) && conv.kind == Convert::kNone &&
      !(dx == 0 && dy == 0)) {
    // Overlapping copy within one surface: read everything first.
    BufferSource buf(ab);
    for (int yy = ab.top; yy < ab.bottom; ++yy)
      std::memcpy(buf.At(ab.left, yy), ss->Row(yy + dy) + ab.left + dx,
                  size_t(ab.right - ab.left) * 4);
    RunBlit(*dst, area, &buf, code, nullptr);
    return TRUE;
  }
  DirectSource direct(ss, dx, dy, conv);
  RunBlit(*dst, area, &direct, code, nullptr);
  return TRUE;
}

namespace {

// Fills `buf` (covering destination area `ab`) with the stretched source.
// The destination rectangle `d` maps onto source rectangle `s`; negative
// extents mirror.
void StretchInto(BufferSource& buf, const RECT& ab, Surface& ss, const RECT& d,
                 int dw, int dh, const RECT& s, int sw, int sh, int mode,
                 const Conversion& conv) {
  int adw = std::abs(dw), adh = std::abs(dh);
  int asw = std::abs(sw), ash = std::abs(sh);
  // Flipping both sides cancels out, so the picture is mirrored when just one of the two extents
  // is negative.
  bool mirror_x = (dw < 0) != (sw < 0), mirror_y = (dh < 0) != (sh < 0);
  int sx0 = std::min(s.left, s.right), sy0 = std::min(s.top, s.bottom);
  int dx0 = std::min(d.left, d.right), dy0 = std::min(d.top, d.bottom);
  auto src_px = [&](int xx, int yy) -> uint32_t {
    // Samples beyond the surface repeat its edge pixels, so a source rectangle that reaches
    // outside can't cause reads out of bounds.
    xx = std::clamp(xx, 0, ss.width - 1);
    yy = std::clamp(yy, 0, ss.height - 1);
    return ss.Row(yy)[xx];
  };
  // Shrinking combines the source pixels of each destination pixel: the
  // average (HALFTONE), AND (BLACKONWHITE, keeps dark pixels) or OR
  // (WHITEONBLACK, keeps light ones); COLORONCOLOR and enlarging sample the
  // nearest pixel.
  bool shrink = asw > adw || ash > adh;
  // Decided for both axes together: shrinking in one direction is enough, and an enlarged axis
  // then yields ranges of a single pixel.
  bool combine = shrink && mode != COLORONCOLOR;
  auto range = [](int i, int n, int m, int& lo, int& hi) {
    // Splits m source pixels into n neighbouring ranges without gaps: 8 into 3 gives 0 to 2, 2 to
    // 5 and 5 to 8, ends excluded. The minimum of one pixel keeps the average below from dividing
    // by zero.
    lo = int(int64_t(i) * m / n);
    hi = std::max(lo + 1, int(int64_t(i + 1) * m / n));
  };
  for (int y = ab.top; y < ab.bottom; ++y) {
    int iy = y - dy0;
    // Mirroring reverses the destination index, so the source is still read through the same
    // ascending formulas.
    if (mirror_y) iy = adh - 1 - iy;
    int ry0 = NearestIndex(iy, adh, ash), ry1 = ry0 + 1;
    if (combine) range(iy, adh, ash, ry0, ry1);
    uint32_t* out = buf.At(ab.left, y);
    for (int x = ab.left; x < ab.right; ++x) {
      int ix = x - dx0;
      if (mirror_x) ix = adw - 1 - ix;
      if (!combine) {
        out[x - ab.left] =
            conv(src_px(sx0 + NearestIndex(ix, adw, asw), sy0 + ry0));
        continue;
      }
      int rx0, rx1;
      range(ix, adw, asw, rx0, rx1);
      if (mode == HALFTONE) {
        uint32_t sum[4] = {0, 0, 0, 0}, cnt = 0;
        for (int yy = ry0; yy < ry1; ++yy)
          for (int xx = rx0; xx < rx1; ++xx) {
            // Converted before combining, so a monochrome source shrinks into shades between the
            // text and background colours.
            uint32_t v = conv(src_px(sx0 + xx, sy0 + yy));
            for (int c = 0; c < 4; ++c) sum[c] += (v >> (8 * c)) & 0xFF;
            ++cnt;
          }
        uint32_t px = 0;
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3 instead of 2.
        for (int c = 0; c < 4; ++c) px |= ((sum[c] + cnt / 2) / cnt) << (8 * c);
        out[x - ab.left] = px;
      } else {
        // Any other combining mode is treated as AND, which starts from all ones just as OR starts
        // from zero.
        bool and_mode = mode != WHITEONBLACK;
        uint32_t px = and_mode ? ~0u : 0u;
        for (int yy = ry0; yy < ry1; ++yy)
          for (int xx = rx0; xx < rx1; ++xx) {
            uint32_t v = conv(src_px(sx0 + xx, sy0 + yy));
            px = and_mode ? (px & v) : (px | v);
          }
        out[x - ab.left] = px;
      }
    }
  }
}

// Works out the visible area and fills `buf` with the stretched, converted source. False means
// that the call can't be carried out; true with `buf` still null means that nothing is visible. As
// the source is read in full here, source and destination may overlap.
bool PrepareStretch(DcObj& dst, DcObj& src, int x, int y, int w, int h, int sx,
                    int sy, int sw, int sh, Region& area,
                    std::unique_ptr<BufferSource>& buf, int mode) {
  Surface* ss = src.Target();
  if (!ss || !dst.Target() || w == 0 || h == 0 || sw == 0 || sh == 0)
    return false;
  // A negative extent runs from the start pixel leftwards (or upwards), so
  // the mirrored rectangle covers the same pixels as the plain one.
  auto span = [](int start, int len, LONG& lo, LONG& hi) {
    // With start 10 and length -4 this gives 7 to 11, so pixels 7 to 10 are covered and the start
    // pixel is included. BitBlt treats negative extents differently.
    lo = len >= 0 ? start : Coord(int64_t(start) + len + 1);
    hi = len >= 0 ? Coord(int64_t(start) + len) : start + 1;
  };
  RECT d, s;
  span(dst.Sx(x), w, d.left, d.right);
  span(dst.Sy(y), h, d.top, d.bottom);
  span(src.Sx(sx), sw, s.left, s.right);
  span(src.Sy(sy), sh, s.top, s.bottom);
  area = DestArea(dst, d);
  if (area.Empty()) return true;
  if (BitmapObj* bm = src.Bitmap()) bm->Load(s);
  RECT ab = area.Box();
  buf = std::make_unique<BufferSource>(ab);
  StretchInto(*buf, ab, *ss, d, w, h, s, sw, sh, mode, ConversionFor(dst, src));
  return true;
}

}  // namespace

BOOL StretchBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy,
                int sw, int sh, DWORD rop) {
  DcObj* dst = GetDc(hdest);
  if (!dst) return FALSE;
  uint8_t code = uint8_t(rop >> 16);
  if (!UsesSrc(code)) return PatBlt(hdest, x, y, w, h, rop);
  DcObj* src = GetDc(hsrc);
  if (!src) return FALSE;
  // Equal sizes need no sampling, and BitBlt also leaves out pixels that the source doesn't have
  // instead of repeating its edge.
  if (w == sw && h == sh && w > 0 && h > 0)
    return BitBlt(hdest, x, y, w, h, hsrc, sx, sy, rop);
  Region area;
  std::unique_ptr<BufferSource> buf;
  if (!PrepareStretch(*dst, *src, x, y, w, h, sx, sy, sw, sh, area, buf,
                      dst->st.stretch_mode))
    return FALSE;
  // No buffer means that everything was clipped away, which still counts as success.
  if (buf) RunBlit(*dst, area, buf.get(), code, nullptr);
  return TRUE;
}

BOOL MaskBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy,
             HBITMAP hmask, int mx, int my, DWORD rop4) {
  // The code carries two operations: bits 16 to 23 for white mask pixels and the top byte for
  // black ones.
  uint8_t fore = uint8_t(rop4 >> 16), back = uint8_t(rop4 >> 24);
  // Without a mask the foreground operation applies everywhere; the top byte is cut off.
  if (!hmask) return BitBlt(hdest, x, y, w, h, hsrc, sx, sy, rop4 & 0xFFFFFF);
  DcObj* dst = GetDc(hdest);
  auto* mask = GetObj<BitmapObj>(hmask, OBJ_BITMAP);
  if (!dst || !mask || !mask->Mono() || w <= 0 || h <= 0) return FALSE;
  bool uses_src = UsesSrc(fore) || UsesSrc(back);
  // The source DC is looked up just when one of the operations needs it, so it may be missing for
  // pure pattern codes.
  DcObj* src = uses_src ? GetDc(hsrc) : nullptr;
  if (uses_src && (!src || !src->Target())) return FALSE;
  RECT d = SpanRect(dst->Sx(x), dst->Sy(y), w, h);
  // Only where the mask has pixels.
  int mdx = Coord(int64_t(mx) - d.left), mdy = Coord(int64_t(my) - d.top);
  // The mask's place in destination coordinates. With the destination at 100 and mx = 5 the shift
  // is -95, so mask column 0 falls on 95 and column 5 on 100.
  RECT m_in_d{-mdx, -mdy, mask->width - mdx, mask->height - mdy};
  RECT lim = IntersectRc(d, m_in_d);
  int dx = 0, dy = 0;
  Surface* ss = nullptr;
  if (src) {
    ss = src->Target();
    RECT s = SourceRect(*src, sx, sy, w, h);
    dx = s.left - d.left;
    dy = s.top - d.top;
    RECT sb = ss->Bounds();
    // Also cut to the pixels that the source has, as RunBlit reads mask and source unchecked.
    lim = IntersectRc(
        lim, RECT{sb.left - dx, sb.top - dy, sb.right - dx, sb.bottom - dy});
  }
  Region area = DestArea(*dst, lim);
  if (area.Empty()) return TRUE;
  RECT ab = area.Box();
  // RunBlit reads the mask's shadow and loads nothing but the destination, so the mask is brought
  // up to date here.
  mask->Load(
      RECT{ab.left + mdx, ab.top + mdy, ab.right + mdx, ab.bottom + mdy});
  MaskInfo mi{mask, mdx, mdy, fore, back};
  if (!src) {
    RunBlit(*dst, area, nullptr, fore, &mi);
    return TRUE;
  }
  if (BitmapObj* bm = src->Bitmap())
    bm->Load(RECT{ab.left + dx, ab.top + dy, ab.right + dx, ab.bottom + dy});
  Conversion conv = ConversionFor(*dst, *src);
  // Copied and converted in full before drawing starts, so an overlap of source and destination
  // needs no separate case.
  BufferSource buf(ab);
  for (int yy = ab.top; yy < ab.bottom; ++yy) {
    const uint32_t* p = ss->Row(yy + dy) + ab.left + dx;
    uint32_t* o = buf.At(ab.left, yy);
    for (int i = 0; i < ab.right - ab.left; ++i) o[i] = conv(p[i]);
  }
  RunBlit(*dst, area, &buf, fore, &mi);
  return TRUE;
}

BOOL TransparentBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx,
                    int sy, int sw, int sh, UINT transparent) {
  DcObj* dst = GetDc(hdest);
  DcObj* src = GetDc(hsrc);
  if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  Surface* ss = src->Target();
  if (!ss) return FALSE;
  RECT s = SourceRect(*src, sx, sy, sw, sh);
  // The whole source rectangle has to lie on the surface; otherwise the call fails and draws
  // nothing.
  if (IntersectRc(s, ss->Bounds()) != s) return FALSE;
  Region area;
  std::unique_ptr<BufferSource> buf;
  // Sample without conversion so the key test sees the source's own pixels.
  RECT d = SpanRect(dst->Sx(x), dst->Sy(y), w, h);
  area = DestArea(*dst, d);
  if (area.Empty()) return TRUE;
  if (BitmapObj* bm = src->Bitmap()) bm->Load(s);
  RECT ab = area.Box();
  BufferSource raw(ab);
  // Nearest-pixel sampling leaves colours unmixed. Averaging would blend the key colour into its
  // neighbours and the exact test below would miss those pixels.
  StretchInto(raw, ab, *ss, d, w, h, s, sw, sh, COLORONCOLOR, Conversion{});
  uint32_t key = ColorToPixel(PlainColor(transparent));
  Conversion conv = ConversionFor(*dst, *src);
  // Build the mask of non-key pixels and copy those.
  Region keep;
  std::vector<pixman_box32_t> runs;
  for (int yy = ab.top; yy < ab.bottom; ++yy) {
    uint32_t* row = raw.At(ab.left, yy);
    int n = ab.right - ab.left;
    // Splits the row into runs of pixels to keep. With K as the key, the row K A A K B gives the
    // runs 1 to 3 and 4 to 5, ends excluded.
    for (int i = 0; i < n;) {
      if ((row[i] & 0xFFFFFF) == key) {
        ++i;
        continue;
      }
      int j = i;
      while (j < n && (row[j] & 0xFFFFFF) != key) {
        // Converted after its key test, in place; the buffer then holds pixels ready for the
        // destination.
        row[j] = conv(row[j]);
        ++j;
      }
      runs.push_back({ab.left + i, yy, ab.left + j, yy + 1});
      i = j;
    }
  }
  keep = RegionFromRects(runs);
  // The runs cover the bounding box of the visible area, so parts hidden by a clip of several
  // rectangles have to be taken out again.
  keep.Intersect(area);
  RunBlit(*dst, keep, &raw, 0xCC, nullptr);
  return TRUE;
}

BOOL AlphaBlend(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy,
                int sw, int sh, BLENDFUNCTION bf) {
  DcObj* dst = GetDc(hdest);
  DcObj* src = GetDc(hsrc);
  if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 ||
      bf.BlendOp != AC_SRC_OVER)
    return FALSE;
  Surface* ss = src->Target();
  if (!ss) return FALSE;
  RECT s = SourceRect(*src, sx, sy, sw, sh);
  if (IntersectRc(s, ss->Bounds()) != s) return FALSE;
  RECT d = SpanRect(dst->Sx(x), dst->Sy(y), w, h);
  Region area = DestArea(*dst, d);
  if (area.Empty()) return TRUE;
  if (BitmapObj* bm = src->Bitmap()) bm->Load(s);
  RECT ab = area.Box();
  BufferSource raw(ab);
  // Read before the scope opens and before anything is drawn, so blending within one surface works
  // on the original pixels.
  StretchInto(raw, ab, *ss, d, w, h, s, sw, sh, COLORONCOLOR, Conversion{});
  DrawScope scope(*dst, ab);
  if (!scope.ok()) return TRUE;
  uint32_t sca = bf.SourceConstantAlpha;
  bool per_pixel = bf.AlphaFormat & AC_SRC_ALPHA;
  auto [boxes, count] = area.Boxes();
  for (int b = 0; b < count; ++b) {
    for (int yy = boxes[b].y1; yy < boxes[b].y2; ++yy) {
      uint32_t* drow = scope.surface().Row(yy);
      const uint32_t* srow = raw.At(ab.left, yy);
      for (int xx = boxes[b].x1; xx < boxes[b].x2; ++xx) {
        uint32_t sp = srow[xx - ab.left], dp = drow[xx];
        uint32_t out = 0;
        // Premultiplied source (per-pixel) or plain (constant alpha).
        uint32_t sa = per_pixel ? ((sp >> 24) * sca + 127) / 255 : sca;
        for (int c = 0; c < 4; ++c) {
          uint32_t sc = (sp >> (8 * c)) & 0xFF, dc = (dp >> (8 * c)) & 0xFF;
          if (c == 3 && !per_pixel) sc = 0;  // no source alpha channel
          // Premultiplied colours already contain their alpha, so they are scaled by the constant
          // alone. For a plain source with 200 over 100 at constant 128: (25600 + 12700 + 127) /
          // 255 = 150.
          uint32_t v = (sc * sca + dc * (255 - sa) + 127) / 255;
          // Without per-pixel alpha the source counts as opaque, so the destination's alpha moves
          // towards 255 by the constant's share.
          if (c == 3 && !per_pixel)
            v = (sa * 255 + dc * (255 - sa) + 127) / 255;
          // A source colour larger than its alpha isn't properly premultiplied and can push the
          // sum past 255, which would spill into the next channel: 255 with alpha 0 over 255 gives
          // 510.
          out |= std::min(v, 255u) << (8 * c);
        }
        drow[xx] = out;
      }
    }
  }
  return TRUE;
}

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip,
              HRGN update, RECT* update_rect) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return FALSE;
  Surface* s = dc->Target();
  if (!s) return FALSE;
  // A shift beyond the surface moves nothing; keep it in range.
  dx = std::clamp(dx, -(s->width + 1), s->width + 1);
  dy = std::clamp(dy, -(s->height + 1), s->height + 1);
  RECT src_rc;
  if (scroll) {
    src_rc = dc->ToSurface(*scroll);
  } else {
    // Without a rectangle, the bounding box of the clip is scrolled.
    RECT box = dc->Clip().Box();
    src_rc = box;
  }
  Region area(RECT{src_rc.left + dx, src_rc.top + dy, src_rc.right + dx,
                   src_rc.bottom + dy});
  // Pixels land where both source and destination are visible.
  Region visible_src = dc->Clip();
  // The clip shifted by the scroll distance marks where visible pixels arrive. Intersecting with
  // it keeps hidden pixels from being moved into view.
  visible_src.Offset(dx, dy);
  area.Intersect(visible_src);
  if (clip) area.IntersectRect(dc->ToSurface(*clip));
  area.Intersect(dc->Clip());
  RECT ab = area.Box();
  if (!area.Empty()) {
    if (BitmapObj* bm = dc->Bitmap())
      bm->Load(RECT{ab.left - dx, ab.top - dy, ab.right - dx, ab.bottom - dy});
    // A scroll usually overlaps itself, so the pixels are read in full before any is written.
    BufferSource buf(ab);
    for (int yy = ab.top; yy < ab.bottom; ++yy)
      std::memcpy(buf.At(ab.left, yy), s->Row(yy - dy) + ab.left - dx,
                  size_t(ab.right - ab.left) * 4);
    RunBlit(*dc, area, &buf, 0xCC, nullptr);
  }
  // What was uncovered: the scrolled rectangle (within clip) less the moved
  // pixels, in logical units.
  Region uncovered(src_rc);
  if (clip) uncovered.IntersectRect(dc->ToSurface(*clip));
  uncovered.Intersect(dc->Clip());
  // Scrolling rows 0 to 100 up by 10 fills rows 0 to 90 and leaves 90 to 100 for the caller to
  // repaint.
  uncovered.Subtract(area);
  // Sx(0) and Sy(0) are where the logical origin lies on the surface; taking them off turns the
  // region back into the caller's units.
  uncovered.Offset(-dc->Sx(0), -dc->Sy(0));
  // Replaces the region's former contents, and is skipped when `update` isn't a region. The
  // rectangle below is the bounding box, so it may cover more than was uncovered.
  if (auto* u = GetObj<RegionObj>(update, OBJ_REGION)) u->rgn = uncovered;
  if (update_rect) *update_rect = uncovered.Box();
  return TRUE;
}

}  // namespace qs
