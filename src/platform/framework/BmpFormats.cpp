/*
 * Turns BMP layouts into ones the drawing layer can load by decoding their pixels and writing a
 * new file around them. NormalizeBmp has ParseHeader fill a Header and say whether the input can
 * stay as it is, then picks a path by compression and depth: run-length decoding, widening 1-bit
 * rows, copying rows whole, or pulling channels out by mask. Each path hands its rows to Emit,
 * which puts a 40-byte info header before them. An empty vector means either that nothing needs
 * rewriting or that the input was refused.
 */
#include "platform/framework/BmpFormats.h"

#include <bit>
#include <cstring>

namespace qs {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr size_t kFileHeader = 14;

// Little-endian read at any alignment. It checks no bounds itself, so callers must first make sure
// that four bytes from `at` lie within `b`.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
         uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

struct Header {
  int width = 0;
  int height = 0;  // positive: rows stored bottom-up
  bool top_down = false;
  int bpp = 0;
  uint32_t compression = kRgb;
  uint32_t masks[4] = {};        // red, green, blue, alpha
  std::vector<uint8_t> palette;  // RGBQUAD entries
  size_t bits_offset = 0;
};

// False means the header or its palette cannot be used. On true, `plain` tells whether the reader
// takes the file unchanged. The first size test asks for 26 bytes, enough for the core header, the
// shortest one handled.
bool ParseHeader(std::span<const uint8_t> b, Header& h, bool& plain) {
  if (b.size() < kFileHeader + 12 || b[0] != 'B' || b[1] != 'M') return false;
  uint32_t size = U32(b, kFileHeader);
  h.bits_offset = U32(b, 10);
  size_t table = kFileHeader + size;
  if (size == 12) {  // core header: 16-bit sizes, RGB triples
    h.width = U16(b, 18);
    h.height = U16(b, 20);
    h.bpp = U16(b, 24);
    if (h.bpp <= 8) {
      // Triples become four-byte entries with a zero last byte, so later code knows a single
      // palette shape. A 4-bit image has 16 triples, 48 bytes starting at offset 26.
      size_t n = size_t(1) << h.bpp;
      if (table + n * 3 > b.size()) return false;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* t = &b[table + i * 3];
        h.palette.insert(h.palette.end(), {t[0], t[1], t[2], 0});
      }
    }
    plain = false;
  } else {
    if (size < 40 || b.size() < kFileHeader + size) return false;
    h.width = int32_t(U32(b, 18));
    int32_t height = int32_t(U32(b, 22));
    // Negating this value below would overflow a 32-bit int.
    if (height == INT32_MIN) return false;
    h.top_down = height < 0;
    h.height = height < 0 ? -height : height;
    h.bpp = U16(b, 28);
    h.compression = U32(b, 30);
    uint32_t used = U32(b, 46);
    if (h.compression == kBitFields) {
      // Behind a 40-byte header the masks are separate and push the colour table 12 bytes on; from
      // 52 bytes up they are part of the header. Both cases read them at offset 54.
      size_t at = size >= 52 ? kFileHeader + 40 : table;
      if (size < 52) table += 12;
      if (at + 12 > b.size()) return false;
      for (int i = 0; i < 3; ++i) h.masks[i] = U32(b, at + 4 * size_t(i));
      if (size >= 56) h.masks[3] = U32(b, kFileHeader + 52);
    } else if (h.bpp == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    }
    if (h.bpp <= 8) {
      // A count of zero stands for the full table, so 8 bits give 256 entries.
      size_t n = used ? used : size_t(1) << h.bpp;
      if (n > 256 || table + n * 4 > b.size()) return false;
      h.palette.assign(b.begin() + table, b.begin() + table + n * 4);
    }
    // The drawing layer keeps 1-bit images as black and white: other
    // two-colour palettes are widened to 8 bits.
    if (h.bpp == 1 && h.compression == kRgb && size == 40) {
      static constexpr uint8_t kBlackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
      std::vector<uint8_t> pal = h.palette;
      // A shorter table is filled up with zeros, and the fourth byte of an entry does not count in
      // the comparison. White first and black second is a mismatch, since the order decides what a
      // set bit means.
      pal.resize(8, 0);
      for (size_t i = 3; i < 8; i += 4) pal[i] = 0;
      if (std::memcmp(pal.data(), kBlackWhite, 8) != 0) {
        plain = false;
        return true;
      }
    }
    bool bgrx = h.compression == kBitFields && h.bpp == 32 &&
                h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 &&
                h.masks[2] == 0xFF && size == 40;
    // 16-bit pixels are rewritten even without masks of their own, and BGRX masks pass only behind
    // a 40-byte header.
    plain = (h.compression == kRgb && h.bpp != 16) || bgrx;
  }
  // An area of 2^28 pixels at 32 bits makes 2^30 bytes, which still fits the 32-bit size fields
  // Emit writes.
  if (h.width <= 0 || h.height <= 0 || h.width > (1 << 20) ||
      h.height > (1 << 20) || int64_t(h.width) * h.height > (int64_t(1) << 28))
    return false;
  return true;
}

// The file for pixels of `bpp` (8, 24 or 32) bits, rows bottom-up.
std::vector<uint8_t> Emit(int width, int height, int bpp,
                          std::span<const uint8_t> palette,
                          const std::vector<uint8_t>& rows) {
  size_t colors = palette.size() / 4;
  // The pixels follow both headers and the palette: 256 colours put them at 14 + 40 + 1024 = 1078.
  uint32_t offset = uint32_t(kFileHeader + 40 + palette.size());
  std::vector<uint8_t> out;
  out.reserve(offset + rows.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(offset + rows.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, uint32_t(width));
  // A positive height marks the rows as bottom-up, so `rows` must come in that order.
  Put32(out, uint32_t(height));
  Put16(out, 1);
  Put16(out, uint16_t(bpp));
  Put32(out, kRgb);
  Put32(out, uint32_t(rows.size()));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, uint32_t(colors));
  Put32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Bytes per row, rounded up to a multiple of four: 5 pixels of 24 bits are 15 bytes and take 16.
size_t Stride(int width, int bpp) {
  return ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
}

// Run-length data into 8-bit indices, rows bottom-up as stored. Bytes past
// the end of the data or pixels outside the image are dropped.
std::vector<uint8_t> DecodeRle(std::span<const uint8_t> data, const Header& h) {
  const size_t stride = Stride(h.width, 8);
  // Pixels that a delta or an early end of line skips keep index 0.
  std::vector<uint8_t> rows(stride * size_t(h.height), 0);
  int x = 0, y = 0;  // y counts stored rows
  auto put = [&](uint8_t v) {
    if (x < h.width && y < h.height) rows[size_t(y) * stride + size_t(x)] = v;
    ++x;
  };
  const bool four = h.compression == kRle4;
  size_t i = 0;
  while (i + 1 < data.size() && y < h.height) {
    uint8_t count = data[i], value = data[i + 1];
    i += 2;
    // A repeated run. In 4-bit data the byte holds two alternating pixels, high half first: count
    // 3 with 0x5A gives 5, 10, 5.
    if (count) {
      for (int k = 0; k < count; ++k)
        put(four ? uint8_t(k % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of image
      break;
    } else if (value == 2) {  // delta
      if (i + 1 >= data.size()) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a word
      // Five 4-bit pixels take 3 bytes, and 4 are skipped to stay on a word boundary. A run the
      // data cannot fill ends the decoding.
      size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (i + bytes > data.size()) break;
      for (int k = 0; k < value; ++k) {
        uint8_t b = data[i + size_t(four ? k / 2 : k)];
        put(four ? uint8_t(k % 2 ? b & 15 : b >> 4) : b);
      }
      i += (bytes + 1) & ~size_t(1);
    }
  }
  return rows;
}

// A channel of `pixel` under `mask`, scaled to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // An empty mask would otherwise shift by 32 and leave `bits` at zero, so the loop below would
  // never advance.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask >> shift);
  uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return uint8_t(v >> (bits - 8));
  // Replicate the high bits downwards: 5-bit 31 becomes 255.
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += bits) out = out << bits | v;
  // Drops the bits beyond eight: 5-bit 16 is written twice as 528, then shifted right by 2 to give
  // 132.
  return uint8_t(out >> (((8 + bits - 1) / bits) * bits - 8));
}

}  // namespace

std::vector<uint8_t> NormalizeBmp(std::span<const uint8_t> bmp) {
  Header h;
  bool plain = true;
  if (!ParseHeader(bmp, h, plain) || plain) return {};
  if (h.bits_offset > bmp.size()) return {};
  std::span<const uint8_t> data = bmp.subspan(h.bits_offset);

  if (h.compression == kRle8 || h.compression == kRle4) {
    if ((h.compression == kRle8 && h.bpp != 8) ||
        (h.compression == kRle4 && h.bpp != 4))
      return {};
    // DecodeRle keeps the stored row order and Emit declares bottom-up rows, so top-down
    // run-length data is refused.
    if (h.top_down) return {};
    return Emit(h.width, h.height, 8, h.palette, DecodeRle(data, h));
  }
  if (h.compression == kRgb && h.bpp == 1 && h.palette.size() == 8) {
    size_t in_stride = Stride(h.width, 1), out_stride = Stride(h.width, 8);
    if (data.size() < in_stride * size_t(h.height)) return {};
    std::vector<uint8_t> rows(out_stride * size_t(h.height), 0);
    for (int y = 0; y < h.height; ++y) {
      int src_row = h.top_down ? h.height - 1 - y : y;
      const uint8_t* in = data.data() + size_t(src_row) * in_stride;
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
      for (int x = 0; x < h.width; ++x)
        rows[size_t(y) * out_stride + size_t(x)] =
            (in[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return Emit(h.width, h.height, 8, h.palette, rows);
  }
  if (h.compression == kRgb && h.bpp != 16) {
    // A core header over plain rows: the same rows under a full header.
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 24) return {};
    // Row padding is the same under both headers, so the rows move as one block and anything after
    // them is left behind.
    size_t size = Stride(h.width, h.bpp) * size_t(h.height);
    if (data.size() < size) return {};
    return Emit(h.width, h.height, h.bpp, h.palette,
                std::vector<uint8_t>(data.begin(), data.begin() + size));
  }
  if (h.bpp != 16 && h.bpp != 32) return {};
  const size_t in_stride = Stride(h.width, h.bpp);
  if (data.size() < in_stride * size_t(h.height)) return {};
  // 16-bit pixels lose any alpha; 32-bit ones get a fourth byte from the alpha mask, zero when
  // there is none.
  const int out_bpp = h.bpp == 16 ? 24 : 32;
  const size_t out_stride = Stride(h.width, out_bpp);
  std::vector<uint8_t> rows(out_stride * size_t(h.height), 0);
  for (int y = 0; y < h.height; ++y) {
    // Output rows are bottom-up whatever the input's order.
    int src_row = h.top_down ? h.height - 1 - y : y;
    const uint8_t* in = data.data() + size_t(src_row) * in_stride;
    uint8_t* out = rows.data() + size_t(y) * out_stride;
    for (int x = 0; x < h.width; ++x) {
      uint32_t p = h.bpp == 16 ? uint32_t(in[2 * x] | in[2 * x + 1] << 8)
                               : U32(std::span(in, in_stride), size_t(x) * 4);
      uint8_t* o = out + size_t(x) * size_t(out_bpp / 8);
      o[0] = Channel(p, h.masks[2]);
      o[1] = Channel(p, h.masks[1]);
      o[2] = Channel(p, h.masks[0]);
      if (out_bpp == 32) o[3] = Channel(p, h.masks[3]);
    }
  }
  return Emit(h.width, h.height, out_bpp, {}, rows);
}

}  // namespace qs
