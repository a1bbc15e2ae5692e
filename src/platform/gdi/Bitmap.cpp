// Bitmaps: device-dependent (32-bit and monochrome) and DIB sections at 1,
// 4, 8, 24 and 32 bits, their conversion to the 32-bit pixels the drawing
// code works on, and the DIB transfer calls.
#include <algorithm>
#include <cstring>

#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

// Rounds a row up to whole 32-bit words, the DIB row rule: 5 pixels at 24 bits are 120 bits, (120
// + 31) / 32 = 4 words, so 16 bytes. Device bitmaps pad their rows differently, so this doesn't
// fit them.
int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Builds the colour table used when the caller supplies none. It has 1 << bpp entries at 1, 4 and
// 8 bits and is empty at other depths, which have no table.
std::vector<RGBQUAD> DefaultPalette(int bpp) {
  std::vector<RGBQUAD> p;
  if (bpp == 1) {
    // Bit 0 is black and bit 1 white, matching the 0x000000 and 0xFFFFFF that Load puts in the
    // shadow of a monochrome bitmap.
    p = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4) {
    // The sixteen colours of the classic VGA set.
    static constexpr BYTE k[16][3] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The table above is written red first while RGBQUAD starts with blue, hence the reversed
    // indices.
    for (auto& c : k) p.push_back(RGBQUAD{c[2], c[1], c[0], 0});
  } else if (bpp == 8) {
    // Without a table of its own an 8-bit bitmap is a grey ramp, where the index is also the
    // brightness.
    for (int i = 0; i < 256; ++i)
      p.push_back(RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
  }
  return p;
}

// Packs a table entry as 0x00RRGGBB. The reserved byte is dropped, so colours from a table carry a
// zero top byte.
inline uint32_t QuadPixel(const RGBQUAD& q) {
  return uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 |
         uint32_t(q.rgbRed) << 16;
}

// Decides which bit a colour becomes in a monochrome bitmap. The weights add up to 100, so
// luminance runs from 0 to 25500 and 12750 is the midpoint: grey 128 gives 12800 and counts as
// white, grey 127 gives 12700 and counts as black.
inline bool WhiteBit(uint32_t px) {
  int lum = int((px >> 16) & 0xFF) * 30 + int((px >> 8) & 0xFF) * 59 +
            int(px & 0xFF) * 11;
  return lum >= 12750;
}

// Searches the table for the smallest squared RGB distance. The strict comparison lets the lowest
// index win a tie, so of two equal entries the first is chosen; an empty table yields 0.
int NearestIndex(const std::vector<RGBQUAD>& pal, uint32_t px) {
  int best = 0, best_d = INT32_MAX;
  int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  for (size_t i = 0; i < pal.size(); ++i) {
    int dr = r - pal[i].rgbRed, dg = g - pal[i].rgbGreen,
        db = b - pal[i].rgbBlue;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = int(i);
      // An exact match can't be beaten, so the rest of the table needn't be scanned.
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace

// Builds the object behind every bitmap made here. `native` holds the bits in their own depth;
// `surface` is what drawing code sees. At 32 bits both are the same memory, while lower depths get
// a separate 32-bit shadow that Load fills from the native bits and Store writes back.
std::shared_ptr<BitmapObj> NewBitmap(int width, int height, int bpp, bool dib,
                                     bool top_down, const RGBQUAD* palette,
                                     int palette_size) {
  auto b = std::make_shared<BitmapObj>();
  // Negative sizes become 0, so the size calculations below can't wrap round to huge allocations.
  b->width = std::max(width, 0);
  b->height = std::max(height, 0);
  b->bpp = bpp;
  b->dib = dib;
  b->top_down = top_down;
  if (dib)
    b->native_stride = DibStride(b->width, bpp);
  else if (bpp == 1)
    b->native_stride = ((b->width + 15) / 16) * 2;  // rows of 16-bit words
  else
    b->native_stride = b->width * 4;
  // The extra 4 bytes keep the buffer non-empty even for a bitmap without pixels, so `native`
  // still points at real storage.
  b->own.assign(size_t(b->native_stride) * size_t(b->height) + 4, 0);
  b->native = b->own.data();
  if (bpp <= 8) {
    b->palette = DefaultPalette(bpp);
    if (palette && palette_size > 0) {
      b->palette.assign(palette, palette + std::min(palette_size, 1 << bpp));
      // A short table is filled up with black entries. Load indexes the palette directly with the
      // stored value, so every value the depth can hold must have an entry.
      b->palette.resize(size_t(1) << bpp);
    }
  }
  if (bpp == 32) {
    // A bottom-up DIB stores the picture's last line first. The view therefore starts at the last
    // stored row and steps backwards: with 10 rows, picture row 0 is stored row 9. Drawing code
    // can then count from the top for either orientation.
    if (dib && !top_down && b->height > 0)
      b->surface =
          Surface::View(b->native + ptrdiff_t(b->height - 1) * b->native_stride,
                        b->width, b->height, -b->native_stride);
    else
      b->surface =
          Surface::View(b->native, b->width, b->height, b->native_stride);
  } else {
    // The surface points into this vector, so it must not be resized while the view is in use.
    b->shadow.assign(size_t(b->width) * size_t(b->height) + 1, 0);
    b->surface = Surface::View(reinterpret_cast<uint8_t*>(b->shadow.data()),
                               b->width, b->height, b->width * 4);
    // Brings the shadow in line with the zeroed bits. Index 0 may be some other colour than black
    // in the given palette, so a zeroed shadow wouldn't do.
    if (bpp == 1 || bpp <= 8) b->Load(RECT{0, 0, b->width, b->height});
  }
  return b;
}

// Monochrome pixels hold 0x000000 for bit 0 and 0xFFFFFF for bit 1 in the
// shadow; colour conversions of blits then follow the DC colours.
void BitmapObj::Load(RECT rc) {
  // At 32 bits the surface views the native bits themselves, so there is nothing to convert.
  if (bpp == 32) return;
  rc = IntersectRc(rc, RECT{0, 0, width, height});
  for (int y = rc.top; y < rc.bottom; ++y) {
    const uint8_t* src = NativeRow(y);
    uint32_t* dst = surface->Row(y);
    for (int x = rc.left; x < rc.right; ++x) {
      switch (bpp) {
        case 1:
          // The leftmost pixel sits in the high bit: x = 10 is byte 1, shifted right by 5. The
          // palette is ignored here on purpose, since the shadow stands for bits and not colours.
          dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0u;
          break;
        case 4: {
          // Two pixels share a byte, the even one in the high half: x = 4 is the high half of byte
          // 2, x = 5 the low half.
          int idx = (x & 1) ? (src[x >> 1] & 0xF) : (src[x >> 1] >> 4);
          dst[x] = QuadPixel(palette[size_t(idx)]);
          break;
        }
        case 8:
          dst[x] = QuadPixel(palette[src[x]]);
          break;
        case 24:
          // Bytes are stored blue, green, red, which gives 0x00RRGGBB.
          dst[x] = uint32_t(src[x * 3]) | uint32_t(src[x * 3 + 1]) << 8 |
                   uint32_t(src[x * 3 + 2]) << 16;
          break;
      }
    }
  }
}

// The reverse of Load: reduces the shadow's pixels in `rc` to the bitmap's depth and writes them
// into the native bits. Colours missing from the palette are replaced by the nearest entry, so the
// native bits may hold less than the shadow did.
void BitmapObj::Store(RECT rc) {
  if (bpp == 32) return;
  rc = IntersectRc(rc, RECT{0, 0, width, height});
  // Pixels are masked to 24 bits before the comparison, so this start value matches none of them
  // and the first pixel is looked up. After that, a run of one colour costs a single palette
  // search.
  uint32_t last_px = 0xFFFFFFFF;
  int last_idx = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    uint8_t* dst = NativeRow(y);
    const uint32_t* src = surface->Row(y);
    for (int x = rc.left; x < rc.right; ++x) {
      uint32_t px = src[x] & 0xFFFFFF;
      switch (bpp) {
        case 1: {
          uint8_t bit = uint8_t(0x80 >> (x & 7));
          // Neighbouring pixels share the byte, so one bit is set or cleared and the other seven
          // are kept; they may lie outside `rc`.
          if (WhiteBit(px))
            dst[x >> 3] |= bit;
          else
            dst[x >> 3] &= uint8_t(~bit);
          break;
        }
        case 4:
        case 8: {
          if (px != last_px) {
            last_idx = NearestIndex(palette, px);
            last_px = px;
          }
          if (bpp == 8) {
            dst[x] = uint8_t(last_idx);
          } else if (x & 1) {
            // Replaces this pixel's half of the byte and keeps the other half, which belongs to
            // the neighbour and may lie outside `rc`.
            dst[x >> 1] = uint8_t((dst[x >> 1] & 0xF0) | last_idx);
          } else {
            dst[x >> 1] = uint8_t((dst[x >> 1] & 0x0F) | (last_idx << 4));
          }
          break;
        }
        case 24:
          dst[x * 3] = uint8_t(px);
          dst[x * 3 + 1] = uint8_t(px >> 8);
          dst[x * 3 + 2] = uint8_t(px >> 16);
          break;
      }
    }
  }
}

// ---------------------------------------------------------------- creation

namespace {
// Hands the object over to the current Gdi's table and returns its handle, or null when there is
// no Gdi or no bitmap.
HBITMAP AddBitmap(std::shared_ptr<BitmapObj> b) {
  Gdi* g = Gdi::Current();
  if (!g || !b) return nullptr;
  return ToHandle<HBITMAP>(g->Add(std::move(b)));
}

// At most 2^20 pixels a side and 2^28 pixels in all.
bool SaneSize(int64_t w, int64_t h) {
  // The sides are checked first, so the product is at most 2^40 and can't overflow 64 bits.
  return w >= 0 && h >= 0 && w <= (1 << 20) && h <= (1 << 20) &&
         w * h <= (int64_t(1) << 28);
}
}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp,
                     const void* bits) {
  if (!SaneSize(width, height) || planes != 1) return nullptr;
  // An empty size yields the stock bitmap instead of a failure.
  if (width == 0 || height == 0) return G().StockBitmap();
  // Device bitmaps are kept at just two depths, so every colour depth ends up as 32-bit pixels.
  int depth = bpp == 1 ? 1 : 32;
  // Colour device bitmaps hold 32 bits here; the bits given are read at the
  // depth asked, 2 bits per pixel counting as 4 (the depths such bitmaps
  // come in).
  if (bpp == 2) bpp = 4;
  if (bpp != 1 && bpp != 4 && bpp != 16 && bpp != 24 && bpp != 32)
    return nullptr;
  auto b = NewBitmap(width, height, depth, false, false);
  if (bits) {
    // Rows of the given bits are padded to 16 bits.
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    int stride = ((width * int(bpp) + 15) / 16) * 2;
    if (bpp == 4) {
      std::vector<RGBQUAD> pal = DefaultPalette(4);
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
          // High half first, as in Load. The caller passes no table with these bits, so the
          // default sixteen colours apply.
          int idx = (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4);
          b->surface->Row(y)[x] = QuadPixel(pal[size_t(idx)]);
        }
      }
    } else if (bpp == 16) {
      // 5 bits each of red, green and blue, little-endian words.
      auto wide = [](unsigned c) { return (c << 3) | (c >> 2); };
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
          unsigned v = row[2 * x] | unsigned(row[2 * x + 1]) << 8;
          b->surface->Row(y)[x] = wide((v >> 10) & 31) << 16 |
                                  wide((v >> 5) & 31) << 8 | wide(v & 31);
        }
      }
    } else if (depth == 1) {
      // Given and stored monochrome rows are both padded to 16 bits, so they can be copied as one
      // block. The shadow must be refreshed afterwards, as the copy bypasses it.
      std::memcpy(b->native, bits, size_t(b->native_stride) * height);
      b->Load(RECT{0, 0, width, height});
    } else if (bpp == 32) {
      // 32-bit rows need no padding, and the surface views these bytes directly, so no Load is
      // needed.
      std::memcpy(b->native, bits, size_t(width) * height * 4);
    } else {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The 24-bit case. Here the row padding matters: 3 pixels take 9 bytes but a row is 10
          // bytes long.
          const uint8_t* p = src + y * stride + x * 3;
          b->surface->Row(y)[x] = p[0] | p[1] << 8 | p[2] << 16;
        }
    }
  }
  return AddBitmap(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !SaneSize(width, height)) return nullptr;
  if (width == 0 || height == 0) return G().StockBitmap();
  // A DC that draws in monochrome gets a monochrome bitmap; other DCs get 32 bits.
  if (dc->Mono()) return AddBitmap(NewBitmap(width, height, 1, false, false));
  return AddBitmap(NewBitmap(width, height, 32, false, false));
}

namespace {

// The checked form of a BITMAPINFO: height is positive, with the direction kept in `top_down`, and
// below 24 bits the palette has an entry for each possible index.
struct DibFormat {
  int width = 0, height = 0, bpp = 0;
  bool top_down = false;
  std::vector<RGBQUAD> palette;
};

// Checks a caller's header and fills `f` from it. The size limits are applied here, so callers can
// compute strides and allocate from `f` without checking again. On false, `f` may be partly filled
// and must not be used.
bool ParseInfo(const BITMAPINFO* info, UINT usage, DibFormat& f) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40 || h.biPlanes != 1) return false;
  if (h.biCompression != BI_RGB &&
      !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32))
    return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // This value has no positive counterpart in 32 bits, so it has to be refused before the negation
  // below.
  if (h.biHeight == INT32_MIN) return false;
  f.width = h.biWidth;
  f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  f.top_down = h.biHeight < 0;
  f.bpp = bpp;
  if (f.width <= 0 || f.height <= 0 || !SaneSize(f.width, f.height))
    return false;
  if (bpp <= 8) {
    // Zero colours used means a full table, and a count above the depth's maximum is cut down: at
    // 4 bits, 0 gives 16 entries and 300 gives 16 too.
    int n =
        h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 1u << bpp)) : (1 << bpp);
    // The colour table follows the header, whose real length is biSize; longer headers push the
    // table further back.
    const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(
        reinterpret_cast<const uint8_t*>(info) + h.biSize);
    if (usage == DIB_PAL_COLORS) {
      // With this usage the table holds palette indices instead of colours, so it isn't read as
      // RGBQUADs; the default table stands in.
      f.palette = DefaultPalette(bpp);
    } else {
      f.palette.assign(colors, colors + n);
      // Fills a short table up with black, so pixel values beyond the colours given still find an
      // entry.
      f.palette.resize(size_t(1) << bpp);
    }
  }
  return true;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE, DWORD) {
  // Cleared first, so the caller sees null on each failure below.
  if (bits) *bits = nullptr;
  DibFormat f;
  if (!ParseInfo(info, usage, f)) return nullptr;
  auto b = NewBitmap(f.width, f.height, f.bpp, true, f.top_down,
                     f.palette.empty() ? nullptr : f.palette.data(),
                     int(f.palette.size()));
  // The program gets a pointer into the bitmap's own storage and may write there at any time.
  // Nothing reports such writes, which is why code that reads the shadow calls Load beforehand.
  if (bits) *bits = b->native;
  return AddBitmap(std::move(b));
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init,
                       const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!header) return nullptr;
  int w = header->biWidth, h = std::abs(header->biHeight);
  // The header decides size and kind: 1 bit gives a monochrome bitmap, anything else one that
  // suits the DC, or 32 bits without a DC. The pixels' own format comes from `info` and may
  // differ.
  HBITMAP bm = header->biBitCount == 1
                   ? CreateBitmap(w, h, 1, 1, nullptr)
                   : (hdc ? CreateCompatibleBitmap(hdc, w, h)
                          : CreateBitmap(w, h, 1, 32, nullptr));
  if (bm && (init & CBM_INIT) && bits && info)
    SetDIBits(hdc, bm, 0, UINT(h), bits, info, usage);
  return bm;
}

namespace {

// Picture row y of a DIB described by `f` inside `bits`.
const uint8_t* DibRow(const uint8_t* bits, const DibFormat& f, int y,
                      int first_line, int lines) {
  int stride = DibStride(f.width, f.bpp);
  // Bottom-up buffers store the picture's bottom line first; `first_line`
  // counts scan lines from the bottom.
  int scan = f.top_down ? y : (f.height - 1 - y);
  int local = f.top_down ? scan - first_line : scan - first_line;
  // The buffer may hold just a band of the picture; null tells the caller that this row isn't in
  // it. For a bottom-up picture 10 rows high, row 2 is scan 7, and with a band starting at 5 it is
  // the buffer's row 2.
  if (local < 0 || local >= lines) return nullptr;
  return bits + ptrdiff_t(local) * stride;
}

// Returns one pixel as 0x00RRGGBB, or with its top byte intact at 32 bits. Palette lookups rely on
// ParseInfo or GetDIBits having supplied a full table.
uint32_t ReadDibPixel(const uint8_t* row, const DibFormat& f, int x) {
  switch (f.bpp) {
    case 1:
      return QuadPixel(f.palette[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    case 4:
      return QuadPixel(
          f.palette[(x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4)]);
    case 8:
      return QuadPixel(f.palette[row[x]]);
    case 24:
      return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
    default: {
      uint32_t v;
      // Copied bytewise because the caller's buffer need not be aligned for a 32-bit read.
      std::memcpy(&v, row + x * 4, 4);
      return v;
    }
  }
}

}  // namespace

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  auto* bm = GetObj<BitmapObj>(hbm, OBJ_BITMAP);
  DibFormat f;
  if (!bm || !bits || !ParseInfo(info, usage, f)) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  int done = 0;
  bool mono_src = f.bpp == 1;
  // Both pictures are aligned at their top left corner; rows and columns that one of them lacks
  // are skipped.
  for (int y = 0; y < std::min(f.height, bm->height); ++y) {
    const uint8_t* row = DibRow(src, f, y, int(start), int(lines));
    if (!row) continue;
    uint32_t* dst = bm->surface->Row(y);
    for (int x = 0; x < std::min(f.width, bm->width); ++x) {
      if (bm->Mono() && mono_src) {
        // Between monochrome images the bits are carried over as they are and the DIB's colours
        // ignored, so a table with white first doesn't invert the picture.
        dst[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0u;
      } else {
        uint32_t px = ReadDibPixel(row, f, x);
        if (f.bpp != 32) px &= 0xFFFFFF;
        dst[x] = px;
      }
    }
    ++done;
  }
  // The loop wrote to the surface. Below 32 bits this carries the result into the native bits; at
  // 32 bits Store returns at once, as the rows are already in place.
  bm->Store(RECT{0, 0, bm->width, bm->height});
  return done;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, void* bits,
              BITMAPINFO* info, UINT usage) {
  auto* bm = GetObj<BitmapObj>(hbm, OBJ_BITMAP);
  if (!bm || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  // A zero bit count asks for a description: the header is filled in and no pixels or colours are
  // written.
  if (h.biBitCount == 0) {
    // Fill in the bitmap's own format.
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bm->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(DibStride(bm->width, bm->bpp) * bm->height);
    h.biClrUsed = 0;
    return bm->height;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
  if (h.biWidth <= 0) h.biWidth = bm->width;
  if (h.biHeight == 0) h.biHeight = bm->height;
  // Checked in 64 bits before the sizes are used for strides; the caller's header may ask for
  // another size than the bitmap's.
  if (!SaneSize(h.biWidth, std::abs(int64_t(h.biHeight)))) return 0;
  h.biSizeImage = DWORD(DibStride(h.biWidth, bpp) * std::abs(h.biHeight));
  // The colour table: the bitmap's own at its depth, the default otherwise.
  std::vector<RGBQUAD> pal;
  if (bpp <= 8) {
    pal = (bm->bpp == bpp && !bm->palette.empty()) ? bm->palette
                                                   : DefaultPalette(bpp);
    RGBQUAD* table =
        reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + h.biSize);
    // Writes the full table, so the caller must leave room for 1 << bpp entries after the header:
    // 256 entries, or 1024 bytes, at 8 bits.
    if (usage == DIB_RGB_COLORS) std::copy(pal.begin(), pal.end(), table);
    h.biClrUsed = 0;
  }
  // Without a buffer the call ends here, with header and colour table filled in.
  if (!bits) return bm->height;
  DibFormat f;
  f.width = h.biWidth;
  f.height = std::abs(h.biHeight);
  f.top_down = h.biHeight < 0;
  f.bpp = bpp;
  f.palette = pal;
  // A program may have written to a DIB section's bits directly, so the shadow is brought up to
  // date before it is read.
  bm->Load(RECT{0, 0, bm->width, bm->height});
  uint8_t* out = static_cast<uint8_t*>(bits);
  int stride = DibStride(f.width, bpp);
  // Limited to DIB sections because their rows have the same 32-bit padding as the output. Copying
  // rows keeps indices that a colour search could change when two palette entries are equal.
  // DibRow still places each row, so the two may run in opposite directions.
  if (bm->dib && bm->bpp == bpp && f.width == bm->width &&
      f.height == bm->height) {
    // Same format: the stored rows themselves (palette indices kept).
    int done = 0;
    for (int y = 0; y < f.height; ++y) {
      uint8_t* row =
          const_cast<uint8_t*>(DibRow(out, f, y, int(start), int(lines)));
      if (!row) continue;
      std::memcpy(row, bm->NativeRow(y), size_t(stride));
      ++done;
    }
    return done;
  }
  int done = 0;
  for (int y = 0; y < f.height; ++y) {
    uint8_t* row =
        const_cast<uint8_t*>(DibRow(out, f, y, int(start), int(lines)));
    if (!row) continue;
    // Clears padding and columns beyond the bitmap's width. It is also needed because 1-bit and
    // 4-bit pixels are ORed into the row below.
    std::memset(row, 0, size_t(stride));
    // Rows below the bitmap's end are delivered as zeros and still counted as copied.
    if (y >= bm->height) {
      ++done;
      continue;
    }
    const uint32_t* src = bm->surface->Row(y);
    for (int x = 0; x < std::min(f.width, bm->width); ++x) {
      uint32_t px = src[x];
      // Monochrome bitmaps hand out their bits as indices.
      bool bit = bm->Mono() ? (px & 0xFFFFFF) != 0 : false;
      switch (bpp) {
        case 1: {
          // A monochrome bitmap's bit is used as the index itself; other colours go to whichever
          // of the two table entries is nearer.
          bool on = bm->Mono() ? bit : NearestIndex(pal, px & 0xFFFFFF) == 1;
          if (on) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        }
        case 4:
        case 8: {
          // The shadow of a monochrome DIB section holds black and white whatever its palette
          // says, so the real colour is fetched from the palette before matching.
          int idx = NearestIndex(pal, bm->Mono() && bm->dib
                                          ? QuadPixel(bm->palette[bit])
                                          : px & 0xFFFFFF);
          if (bpp == 8)
            row[x] = uint8_t(idx);
          else
            row[x >> 1] |= uint8_t((x & 1) ? idx : idx << 4);
          break;
        }
        case 24:
          if (bm->Mono() && bm->dib) px = QuadPixel(bm->palette[bit]);
          row[x * 3] = uint8_t(px);
          row[x * 3 + 1] = uint8_t(px >> 8);
          row[x * 3 + 2] = uint8_t(px >> 16);
          break;
        case 32:
          if (bm->Mono() && bm->dib) px = QuadPixel(bm->palette[bit]);
          // Only a 32-bit bitmap has a meaningful top byte; for the rest it is cleared.
          if (bm->bpp != 32) px &= 0xFFFFFF;
          std::memcpy(row + x * 4, &px, 4);
          break;
      }
    }
    ++done;
  }
  return done;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy,
                      UINT start, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage) {
  DibFormat f;
  if (!GetDc(hdc) || !ParseInfo(info, usage, f)) return 0;
  BITMAPINFO copy = *info;
  // The picture is first unpacked into a temporary 32-bit bitmap, so one BitBlt can do the
  // clipping and any conversion for the destination.
  HBITMAP tmp = CreateBitmap(f.width, f.height, 1, 32, nullptr);
  if (!tmp) return 0;
  int n = SetDIBits(hdc, tmp, start, lines, bits, &copy, usage);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  // Source y counts from the bottom of the DIB for bottom-up bitmaps.
  int top = f.top_down ? sy : f.height - sy - int(h);
  BitBlt(hdc, x, y, int(w), int(h), mem, sx, top, SRCCOPY);
  // The bitmap has to be selected out of the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  return n;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw,
                  int sh, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  DibFormat f;
  if (!GetDc(hdc) || !ParseInfo(info, usage, f)) return 0;
  // Unpacking to 32 bits resolves palettes up front, so the stretching below deals with plain
  // colours.
  HBITMAP tmp = CreateBitmap(f.width, f.height, 1, 32, nullptr);
  if (!tmp) return 0;
  SetDIBits(hdc, tmp, 0, UINT(f.height), bits, info, usage);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  // The same turn from bottom-up to top-down as in SetDIBitsToDevice, using the source height
  // since the two heights differ here.
  int top = f.top_down ? sy : f.height - sy - sh;
  StretchBlt(hdc, x, y, w, h, mem, sx, top, sw, sh, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  // Reports the DIB's scan lines, not the number of destination rows drawn.
  return f.height;
}

LONG GetBitmapBits(HBITMAP hbm, LONG size, void* bits) {
  auto* bm = GetObj<BitmapObj>(hbm, OBJ_BITMAP);
  if (!bm) return 0;
  LONG total = LONG(bm->native_stride * bm->height);
  // A null buffer asks for the number of bytes needed.
  if (!bits) return total;
  LONG n = std::min(size, total);
  if (n <= 0) return 0;
  // Device bitmaps store rows top first; DIB sections are copied row by row
  // in picture order.
  for (int y = 0; y < bm->height && LONG(y) * bm->native_stride < n; ++y) {
    LONG off = LONG(y) * bm->native_stride;
    // The last row may be cut short: with 8-byte rows and room for 20 bytes, the rows give 8, 8
    // and 4.
    std::memcpy(static_cast<uint8_t*>(bits) + off, bm->NativeRow(y),
                size_t(std::min<LONG>(bm->native_stride, n - off)));
  }
  return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void* bits) {
  auto* bm = GetObj<BitmapObj>(hbm, OBJ_BITMAP);
  if (!bm || !bits) return 0;
  LONG total = LONG(bm->native_stride * bm->height);
  LONG n = std::min(LONG(size), total);
  for (int y = 0; y < bm->height && LONG(y) * bm->native_stride < n; ++y) {
    LONG off = LONG(y) * bm->native_stride;
    std::memcpy(bm->NativeRow(y), static_cast<const uint8_t*>(bits) + off,
                size_t(std::min<LONG>(bm->native_stride, n - off)));
  }
  // The bytes went straight into the native rows, so the shadow has to be rebuilt before the next
  // drawing call reads it.
  bm->Load(RECT{0, 0, bm->width, bm->height});
  return n;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
  DcObj* dc = GetDc(hdc);
  BitmapObj* bm = dc ? dc->Bitmap() : nullptr;
  // Works on the bitmap selected in the DC, and just for DIB sections with a colour table; others
  // report 0 entries.
  if (!bm || !bm->dib || bm->palette.empty() || !colors) return 0;
  UINT n = 0;
  for (UINT i = start; i < bm->palette.size() && n < count; ++i, ++n)
    colors[n] = bm->palette[i];
  return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  DcObj* dc = GetDc(hdc);
  BitmapObj* bm = dc ? dc->Bitmap() : nullptr;
  if (!bm || !bm->dib || bm->palette.empty() || !colors) return 0;
  UINT n = 0;
  for (UINT i = start; i < bm->palette.size() && n < count; ++i, ++n)
    bm->palette[i] = colors[n];
  // The stored indices stay as they are and now mean other colours, so the whole shadow is
  // rebuilt. At 1 bit it keeps its black and white, as Load ignores the palette there.
  bm->Load(RECT{0, 0, bm->width, bm->height});
  return n;
}

BOOL GetBitmapDimensionEx(HBITMAP hbm, SIZE* size) {
  auto* bm = GetObj<BitmapObj>(hbm, OBJ_BITMAP);
  if (!bm || !size) return FALSE;
  *size = bm->dimension;
  return TRUE;
}

}  // namespace qs
