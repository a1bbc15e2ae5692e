// BMP reading and writing, PNG writing.
#include "platform/gdi/ImageFile.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

// Turns BMP bytes into DIB sections and back, and writes surfaces as RGB PNGs. Loading checks the
// headers, palette and pixel range against the byte count before a bitmap is created, then copies
// palette and rows across unchanged. Saving runs the other way: GetDIBits supplies palette and
// rows, which are packed behind the headers in one buffer. The functions taking a path wrap the
// in-memory ones, and failure comes back as null, an empty vector or false. ReadLe checks no
// bounds itself, so sizes must be tested before it is called.
template <typename T>
T ReadLe(std::span<const uint8_t> b, size_t off) {
  T v{};
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// Rows are padded to whole 32-bit units: 3 pixels at 24 bits make 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes.
int Stride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

}  // namespace

HBITMAP LoadBmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof(BITMAPFILEHEADER) + 40) return nullptr;
  auto fh = ReadLe<BITMAPFILEHEADER>(bytes, 0);
  if (fh.bfType != 0x4D42) return nullptr;
  auto ih = ReadLe<BITMAPINFOHEADER>(bytes, sizeof(BITMAPFILEHEADER));
  if (ih.biSize < 40 || ih.biPlanes != 1) return nullptr;
  int bpp = ih.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return nullptr;
  if (ih.biCompression != BI_RGB &&
      !(ih.biCompression == BI_BITFIELDS && bpp == 32))
    return nullptr;
  // The height is widened to 64 bits before negation, because the most negative 32-bit value has
  // no positive counterpart in 32 bits.
  int64_t width = ih.biWidth,
          height = ih.biHeight < 0 ? -int64_t(ih.biHeight) : ih.biHeight;
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20) ||
      width * height > (int64_t(1) << 28))
    return nullptr;
  size_t table_off = sizeof(BITMAPFILEHEADER) + ih.biSize;
  size_t colors = 0;
  if (bpp <= 8) colors = ih.biClrUsed ? ih.biClrUsed : (size_t(1) << bpp);
  if (colors > 256) return nullptr;
  // With a 40-byte header the three masks follow it as 12 extra bytes, which pushes the palette
  // position back.
  size_t masks = (ih.biCompression == BI_BITFIELDS && ih.biSize == 40) ? 12 : 0;
  if (table_off + masks + colors * 4 > bytes.size()) return nullptr;
  size_t stride = size_t(Stride(int(width), bpp));
  // The offset is tested first so that the subtraction below it cannot wrap around.
  if (fh.bfOffBits > bytes.size() ||
      bytes.size() - fh.bfOffBits < stride * size_t(height))
    return nullptr;
  if (masks) {
    // Only the usual BGRX layout is accepted for bit fields.
    if (ReadLe<DWORD>(bytes, table_off) != 0xFF0000 ||
        ReadLe<DWORD>(bytes, table_off + 4) != 0xFF00 ||
        ReadLe<DWORD>(bytes, table_off + 8) != 0xFF)
      return nullptr;
  }
  BITMAPINFO bi{};
  bi.bmiHeader = ih;
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biClrUsed = DWORD(colors);
  std::memcpy(bi.bmiColors, bytes.data() + table_off + masks, colors * 4);
  void* bits = nullptr;
  HBITMAP bm =
      CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  // Stored rows keep their order (the section has the file's orientation).
  std::memcpy(bits, bytes.data() + fh.bfOffBits, stride * size_t(height));
  if (auto* o = GetObj<BitmapObj>(bm, OBJ_BITMAP))
    o->Load(RECT{0, 0, o->width, o->height});
  return bm;
}

HBITMAP LoadBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  return LoadBmp(data);
}

std::vector<uint8_t> SaveBmp(HBITMAP bitmap) {
  auto* bm = GetObj<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!bm || bm->width <= 0 || bm->height <= 0) return {};
  int bpp = bm->bpp;
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = bm->width;
  bi.bmiHeader.biHeight = bm->height;
  bi.bmiHeader.biBitCount = WORD(bpp);
  size_t colors = bpp <= 8 ? (size_t(1) << bpp) : 0;
  size_t stride = size_t(Stride(bm->width, bpp));
  std::vector<uint8_t> pixels(stride * size_t(bm->height));
  // The positive biHeight asks for bottom-up rows. A short count means incomplete pixels, so
  // nothing is returned.
  if (GetDIBits(nullptr, bitmap, 0, UINT(bm->height), pixels.data(), &bi,
                DIB_RGB_COLORS) != bm->height)
    return {};
  BITMAPFILEHEADER fh;
  // Pixels start after file header, info header and palette: at 8 bits that is 14 + 40 + 256 * 4 =
  // 1078 bytes.
  size_t header = sizeof fh + 40 + colors * 4;
  fh.bfOffBits = DWORD(header);
  fh.bfSize = DWORD(header + pixels.size());
  BITMAPINFOHEADER ih = bi.bmiHeader;
  ih.biSize = 40;
  ih.biHeight = bm->height;
  ih.biClrUsed = DWORD(colors);
  ih.biXPelsPerMeter = ih.biYPelsPerMeter = 3780;  // 96 dpi
  std::vector<uint8_t> out(header + pixels.size());
  std::memcpy(out.data(), &fh, sizeof fh);
  std::memcpy(out.data() + sizeof fh, &ih, 40);
  std::memcpy(out.data() + sizeof fh + 40, bi.bmiColors, colors * 4);
  std::memcpy(out.data() + header, pixels.data(), pixels.size());
  return out;
}

bool SaveBmpFile(HBITMAP bitmap, const std::string& path) {
  std::vector<uint8_t> data = SaveBmp(bitmap);
  if (data.empty()) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()),
            std::streamsize(data.size()));
  return bool(out);
}

bool WritePng(const Surface& s, const std::string& path) {
  if (s.width <= 0 || s.height <= 0) return false;
  // The deleter closes the file on each return below, including the one reached through setjmp.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"),
                                          &std::fclose);
  if (!f) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Allocated before setjmp, so a jump back from libpng does not skip the construction or
  // destruction of the vector.
  std::vector<uint8_t> row(size_t(s.width) * 3);
  // No error handlers were passed to libpng, so its default one jumps back here when a later call
  // fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* src = s.Row(y);
    for (int x = 0; x < s.width; ++x) {
      // Splits 0xRRGGBB into bytes in PNG order: 0x336699 becomes 33, 66, 99. The top byte is
      // dropped.
      row[size_t(x) * 3] = uint8_t(src[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePngFile(HBITMAP bitmap, const std::string& path) {
  auto* bm = GetObj<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!bm) return false;
  // Load covers the whole bitmap before WritePng reads its surface.
  bm->Load(RECT{0, 0, bm->width, bm->height});
  return WritePng(*bm->surface, path);
}

}  // namespace qs
