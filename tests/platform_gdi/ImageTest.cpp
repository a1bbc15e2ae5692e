// Bitmaps at every depth, DIB transfers, BMP and PNG files, artwork, icons
// and image lists.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "common/GdiTestUtil.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/ImageFile.h"

namespace qs {
namespace {

using ImageTest = GdiTest;

struct DibBits {
  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  int stride = 0;
};

DibBits MakeDib(int w, int h, int bpp, bool top_down,
                const std::vector<RGBQUAD>& palette) {
  auto info = std::make_unique<BITMAPINFO>();
  BITMAPINFO* bi = info.get();
  bi->bmiHeader.biWidth = w;
  bi->bmiHeader.biHeight = top_down ? -h : h;
  bi->bmiHeader.biBitCount = WORD(bpp);
  bi->bmiHeader.biClrUsed = DWORD(palette.size());
  std::copy(palette.begin(), palette.end(), bi->bmiColors);
  void* bits = nullptr;
  DibBits d;
  d.bitmap = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  d.bits = static_cast<uint8_t*>(bits);
  d.stride = ((w * bpp + 31) / 32) * 4;
  return d;
}

std::vector<RGBQUAD> TestPalette(int bpp) {
  std::vector<RGBQUAD> p;
  if (bpp > 8) return p;
  for (int i = 0; i < (1 << bpp); ++i)
    p.push_back(RGBQUAD{BYTE(i * 37), BYTE(255 - i * 11), BYTE(i * 5 + 3), 0});
  return p;
}

TEST_F(ImageTest, BmpRoundTripsAtEveryDepth) {
  std::mt19937 rng(3);
  for (int bpp : {1, 4, 8, 24, 32}) {
    for (bool top_down : {false, true}) {
      const int w = 13, h = 5;
      DibBits d = MakeDib(w, h, bpp, top_down, TestPalette(bpp));
      ASSERT_NE(d.bitmap, nullptr) << bpp;
      // Random stored bits, padding cleared.
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < d.stride; ++i)
          d.bits[y * d.stride + i] =
              i < (w * bpp + 7) / 8 ? BYTE(rng()) : BYTE(0);
      if (bpp == 1 || bpp == 4) {  // clear the unused bits of the last byte
        for (int y = 0; y < h; ++y)
          d.bits[y * d.stride + (w * bpp) / 8] &=
              BYTE(0xFF << (8 - (w * bpp) % 8));
      }
      // The pixels as the drawing layer sees them.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, d.bitmap);
      std::vector<COLORREF> before;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) before.push_back(GetPixel(dc, x, y));
      SelectObject(dc, old);
      std::vector<uint8_t> file = SaveBmp(d.bitmap);
      ASSERT_FALSE(file.empty());
      HBITMAP back = LoadBmp(file);
      ASSERT_NE(back, nullptr) << bpp;
      // The colours through the palette, at every depth.
      auto colours = [&](HBITMAP b) {
        BITMAPINFO bi{};
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biBitCount = 24;
        std::vector<uint8_t> rgb(size_t(((w * 3 + 3) / 4) * 4) * h);
        EXPECT_EQ(GetDIBits(dc, b, 0, h, rgb.data(), &bi, DIB_RGB_COLORS), h);
        return rgb;
      };
      EXPECT_EQ(colours(back), colours(d.bitmap)) << bpp << " " << top_down;
      if (bpp <= 8) {
        // Pixel (0, 0) shows its palette entry.
        std::vector<uint8_t> rgb = colours(back);
        const uint8_t* row0 = d.bits + (top_down ? 0 : (h - 1) * d.stride);
        int index = bpp == 8 ? row0[0] : row0[0] >> (8 - bpp);
        RGBQUAD q = TestPalette(bpp)[size_t(index)];
        EXPECT_EQ(rgb[0], q.rgbBlue);
        EXPECT_EQ(rgb[1], q.rgbGreen);
        EXPECT_EQ(rgb[2], q.rgbRed);
      }
      DIBSECTION ds;
      ASSERT_EQ(GetObjectW(back, sizeof ds, &ds), int(sizeof ds));
      EXPECT_EQ(ds.dsBm.bmBitsPixel, bpp);
      EXPECT_EQ(ds.dsBm.bmWidth, w);
      EXPECT_EQ(ds.dsBm.bmHeight, h);
      SelectObject(dc, back);
      std::vector<COLORREF> after;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) after.push_back(GetPixel(dc, x, y));
      if (bpp != 1) {
        EXPECT_EQ(after, before) << bpp << " " << top_down;
      }
      // Saving again gives the same bytes.
      SelectObject(dc, old);
      EXPECT_EQ(SaveBmp(back), file) << bpp;
      DeleteDC(dc);
      DeleteObject(back);
      DeleteObject(d.bitmap);
    }
  }
  // Truncated and foreign data are refused.
  EXPECT_EQ(LoadBmp(std::vector<uint8_t>(10, 0)), nullptr);
  DibBits d = MakeDib(4, 4, 24, false, {});
  std::vector<uint8_t> file = SaveBmp(d.bitmap);
  file.resize(file.size() - 1);
  EXPECT_EQ(LoadBmp(file), nullptr);
  DeleteObject(d.bitmap);
}

// Damaged files are refused or read within their bytes, never past them.
TEST_F(ImageTest, DamagedBmpHeadersAreSafe) {
  std::mt19937 rng(5);
  for (int bpp : {1, 4, 8, 24, 32}) {
    DibBits d = MakeDib(7, 5, bpp, false, TestPalette(bpp));
    std::vector<uint8_t> good = SaveBmp(d.bitmap);
    DeleteObject(d.bitmap);
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bad = good;
      // Damage a few bytes of the headers and colour table.
      for (int k = 0; k < 3; ++k) {
        size_t at = rng() % std::min<size_t>(bad.size(), 14 + 40 + 64);
        bad[at] = BYTE(rng());
      }
      if (rng() % 4 == 0) bad.resize(rng() % bad.size());
      HBITMAP b = LoadBmp(bad);
      if (b) {
        EXPECT_FALSE(SaveBmp(b).empty());
        DeleteObject(b);
      }
    }
  }
}

TEST_F(ImageTest, InvalidBitmapRequestsFail) {
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 4;
  bi.bmiHeader.biHeight = 4;
  void* bits = reinterpret_cast<void*>(1);
  for (WORD bpp : {0, 2, 16, 48}) {
    bi.bmiHeader.biBitCount = bpp;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr)
        << bpp;
    EXPECT_EQ(bits, nullptr);
  }
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0),
            nullptr);
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biWidth = 1 << 21;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0),
            nullptr);
  EXPECT_EQ(CreateBitmap(-1, 4, 1, 32, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
  // A zero-sized request gets the stock 1 x 1 bitmap.
  BITMAP bm;
  GetObjectW(CreateBitmap(0, 0, 1, 32, nullptr), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  // Selecting a bitmap into a window DC is refused.
  auto surface = Surface::Create(2, 2);
  HDC wdc = gdi_.CreateSurfaceDc(surface, POINT{});
  HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
  EXPECT_EQ(SelectObject(wdc, b), nullptr);
  DeleteObject(b);
  DeleteDC(wdc);
}

// Device bitmaps from bits of 2 bits per pixel (read as 4, through the
// sixteen-colour set) and 16 (5-5-5 words), rows padded to 16 bits.
TEST_F(ImageTest, DeviceBitmapsFromTwoAndSixteenBitRows) {
  // 3 x 2 pixels, two bytes a row: red, blue, white; black, lime, silver.
  const uint8_t nibbles[] = {0x9C, 0xF0, 0x0A, 0x70};
  // 2 x 2 pixels: red, lime; blue, a grey of 16/31.
  const uint16_t words[] = {0x7C00, 0x03E0, 0x001F, 0x4210};
  struct Case {
    HBITMAP bitmap;
    int width;
    std::vector<COLORREF> want;
  };
  Case cases[] = {
      {CreateBitmap(3, 2, 1, 2, nibbles),
       3,
       {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0),
        RGB(0, 255, 0), RGB(192, 192, 192)}},
      {CreateBitmap(2, 2, 1, 16, words),
       2,
       {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(132, 132, 132)}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.bitmap, nullptr);
    Canvas out(c.width, 2);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    BitBlt(out.dc, 0, 0, c.width, 2, mem, 0, 0, SRCCOPY);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(out.At(int(i) % c.width, int(i) / c.width), c.want[i])
          << c.width << " " << i;
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(c.bitmap);
  }
  EXPECT_EQ(CreateBitmap(2, 2, 1, 3, nullptr), nullptr);
}

// DrawStateW draws an image as it is, dithered (every other pixel),
// embossed (the highlight one pixel down and right under the shadow) or in
// the brush's colour; texts, bitmaps, icons and caller-drawn images alike.
TEST_F(ImageTest, DrawStateLooks) {
  // A caller-drawn image: a 4 x 4 black square at (1, 1) in 6 x 6.
  static int calls;
  calls = 0;
  DRAWSTATEPROC square = [](HDC dc, LPARAM, WPARAM, int cx, int cy) -> BOOL {
    ++calls;
    EXPECT_EQ(cx, 6);
    EXPECT_EQ(cy, 6);
    RECT r{1, 1, 5, 5};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return TRUE;
  };
  const COLORREF light = ClassicSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ClassicSysColor(COLOR_BTNSHADOW);
  struct Case {
    UINT state;
    const char* map;  // 8 x 8 around the image at (1, 1): # black, s shadow,
                      // h highlight, r red, . untouched
  };
  const Case cases[] = {
      {DSS_NORMAL,
       "........\n........\n..####..\n..####..\n..####..\n..####..\n"
       "........\n........\n"},
      {DSS_UNION,
       "........\n........\n..#.#...\n...#.#..\n..#.#...\n...#.#..\n"
       "........\n........\n"},
      {DSS_DISABLED,
       "........\n........\n..ssss..\n..ssssh.\n..ssssh.\n..ssssh.\n"
       "...hhhh.\n........\n"},
      {DSS_MONO,
       "........\n........\n..rrrr..\n..rrrr..\n..rrrr..\n..rrrr..\n"
       "........\n........\n"},
  };
  HBRUSH red = CreateSolidBrush(kRed);
  Canvas c(8, 8, RGB(0, 128, 0));
  for (const Case& t : cases) {
    c.Fill(RGB(0, 128, 0));
    ASSERT_TRUE(
        DrawStateW(c.dc, red, square, 0, 0, 1, 1, 6, 6, DST_COMPLEX | t.state));
    std::string map;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        COLORREF p = c.At(x, y);
        map += p == kBlack   ? '#'
               : p == shadow ? 's'
               : p == light  ? 'h'
               : p == kRed   ? 'r'
                             : '.';
      }
      map += '\n';
    }
    EXPECT_EQ(map, t.map) << t.state;
  }
  EXPECT_EQ(calls, 8);  // twice a drawing

  // A bitmap and an icon at their own sizes, a text at its extent.
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  c.Fill(kWhite);
  ASSERT_TRUE(DrawStateW(c.dc, nullptr, nullptr, LPARAM(bm), 0, 2, 2, 0, 0,
                         DST_BITMAP));
  EXPECT_EQ(c.Count(kBlack), 6);
  EXPECT_EQ(c.At(2, 2), kBlack);
  EXPECT_EQ(c.At(4, 3), kBlack);
  DeleteObject(bm);
  Canvas big(48, 48, kWhite);
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_APPLICATION));
  ASSERT_TRUE(DrawStateW(big.dc, nullptr, nullptr, LPARAM(icon), 0, 0, 0, 0, 0,
                         DST_ICON | DSS_DISABLED));
  // Only the two emboss colours (the highlight is white).
  EXPECT_GT(big.Count(shadow), 0);
  EXPECT_EQ(light, kWhite);
  EXPECT_EQ(big.Count(kWhite) + big.Count(shadow), 48 * 48);
  big.Fill(kWhite);
  SelectObject(big.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(big.dc, kBlue);
  const char16_t* text = u"&Ab";
  ASSERT_TRUE(DrawStateW(big.dc, nullptr, nullptr, LPARAM(text), 0, 0, 0, 0, 0,
                         DST_PREFIXTEXT));
  EXPECT_GT(big.Count(kBlue), 0);
  DeleteObject(red);
}

TEST_F(ImageTest, DrawingIntoPalettedAndBottomUpSections) {
  // A 24-bit bottom-up section: drawing lands in the stored rows, bottom
  // row first.
  DibBits d = MakeDib(4, 2, 24, false, {});
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, d.bitmap);
  SetPixel(dc, 1, 0, RGB(1, 2, 3));
  // Picture row 0 is stored last.
  EXPECT_EQ(d.bits[d.stride + 3], 3);
  EXPECT_EQ(d.bits[d.stride + 4], 2);
  EXPECT_EQ(d.bits[d.stride + 5], 1);
  // Writes through the pointer show at once.
  d.bits[0] = 0xFF;
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  // An 8-bit section keeps palette indices.
  DibBits p = MakeDib(4, 1, 8, true, TestPalette(8));
  SelectObject(dc, p.bitmap);
  std::vector<RGBQUAD> pal = TestPalette(8);
  COLORREF c = RGB(pal[9].rgbRed, pal[9].rgbGreen, pal[9].rgbBlue);
  RECT r{0, 0, 4, 1};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  EXPECT_EQ(p.bits[0], 9);
  EXPECT_EQ(p.bits[3], 9);
  RGBQUAD table[2];
  EXPECT_EQ(GetDIBColorTable(dc, 9, 2, table), 2u);
  EXPECT_EQ(table[0].rgbRed, pal[9].rgbRed);
  DeleteObject(b);
  DeleteDC(dc);
  DeleteObject(d.bitmap);
  DeleteObject(p.bitmap);
}

TEST_F(ImageTest, GetDIBitsOfTheScreenFormat) {
  Canvas c(3, 2);
  SetPixel(c.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(c.dc, 2, 1, RGB(40, 50, 60));
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 3;
  bi.bmiHeader.biHeight = 2;  // bottom-up
  bi.bmiHeader.biBitCount = 32;
  uint32_t px[6] = {};
  ASSERT_EQ(GetDIBits(c.dc, c.bitmap, 0, 2, px, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(px[3] & 0xFFFFFF, 0x0A141Eu);  // top row arrives second
  EXPECT_EQ(px[2] & 0xFFFFFF, 0x28323Cu);
  // SetDIBits of a 24-bit buffer into a device bitmap.
  HBITMAP ddb = CreateCompatibleBitmap(c.dc, 2, 1);
  uint8_t rgb[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  BITMAPINFO b24{};
  b24.bmiHeader.biWidth = 2;
  b24.bmiHeader.biHeight = 1;
  b24.bmiHeader.biBitCount = 24;
  EXPECT_EQ(SetDIBits(c.dc, ddb, 0, 1, rgb, &b24, DIB_RGB_COLORS), 1);
  HDC m = CreateCompatibleDC(c.dc);
  SelectObject(m, ddb);
  EXPECT_EQ(GetPixel(m, 1, 0), RGB(6, 5, 4));
  DeleteDC(m);
  DeleteObject(ddb);
}

TEST_F(ImageTest, PngIsWritten) {
  Canvas c(5, 3, kRed);
  std::string path = (std::filesystem::temp_directory_path() /
                      ("qs_gdi_" + std::to_string(::getpid()) + ".png"))
                         .string();
  ASSERT_TRUE(WritePngFile(c.bitmap, path));
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  std::remove(path.c_str());
}

TEST_F(ImageTest, LoadImageFromFilesAndArtwork) {
  Canvas c(3, 2, kBlue);
  std::string path = (std::filesystem::temp_directory_path() /
                      ("qs_gdi_" + std::to_string(::getpid()) + ".bmp"))
                         .string();
  ASSERT_TRUE(SaveBmpFile(c.bitmap, path));
  std::u16string wpath(path.begin(), path.end());
  auto bmp = static_cast<HBITMAP>(
      LoadImageW(nullptr, wpath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bmp, nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, bmp);
  EXPECT_EQ(GetPixel(m, 2, 1), kBlue);
  DeleteDC(m);
  DeleteObject(bmp);
  std::remove(path.c_str());
  auto icon = static_cast<HICON>(LoadImageW(
      nullptr, MAKEINTRESOURCEW(IDI_WARNING), IMAGE_ICON, 16, 16, 0));
  int w = 0, h = 0;
  ASSERT_TRUE(IconPixels(icon, &w, &h, nullptr, nullptr));
  EXPECT_EQ(w, 16);
  DestroyIcon(icon);
}

TEST_F(ImageTest, NamedArtworkIsFoundByName) {
  HBITMAP check = LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  BITMAP bm;
  GetObjectW(check, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Drawn in the text colour through a mono-to-colour blit.
  Canvas c(bm.bmWidth, bm.bmHeight);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, check);
  SetTextColor(c.dc, kRed);
  BitBlt(c.dc, 0, 0, bm.bmWidth, bm.bmHeight, m, 0, 0, SRCCOPY);
  EXPECT_GT(c.Count(kRed), 10);
  EXPECT_EQ(c.Count(kRed) + c.Count(kWhite), bm.bmWidth * bm.bmHeight);
  DeleteDC(m);
  DeleteObject(check);
  HBITMAP glyphs = LoadBitmapW(reinterpret_cast<HINSTANCE>(1), u"DEDUVUREROV");
  ASSERT_NE(glyphs, nullptr);
  GetObjectW(glyphs, sizeof bm, &bm);
  EXPECT_EQ(bm.bmHeight, 16);
  EXPECT_EQ(bm.bmWidth % 16, 0);
  DeleteObject(glyphs);
  for (const char16_t* name :
       {u"TRACK", u"TRACKVERT", u"SBLEFT", u"SBDOWNDIS"}) {
    HBITMAP b = LoadBitmapW(reinterpret_cast<HINSTANCE>(1), name);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
  }
  EXPECT_EQ(LoadBitmapW(reinterpret_cast<HINSTANCE>(1), u"NO_SUCH"), nullptr);
  // The program's own names come first.
  RegisterNamedBitmap(u"track",
                      [] { return CreateBitmap(3, 3, 1, 32, nullptr); });
  HBITMAP t = LoadBitmapW(reinterpret_cast<HINSTANCE>(1), u"TRACK");
  GetObjectW(t, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 3);
  DeleteObject(t);
}

TEST_F(ImageTest, TreeResourcesAreFoundByName) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(1);
  for (const char16_t* name :
       {u"VT_CHECK_LIGHT", u"VT_CHECK_DARK", u"VT_TICK_LIGHT", u"VT_TICK_DARK",
        u"VT_FLAT", u"VT_XP", u"VT_UTILITIES"}) {
    HBITMAP b = LoadBitmapW(module, name);
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    GetObjectW(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmHeight, 16);
    EXPECT_GE(bm.bmWidth / 16, 9);
    // Each image's top-left pixel is the transparent colour, and the list
    // cut from the strip draws the marks only.
    HDC m = CreateCompatibleDC(nullptr);
    SelectObject(m, b);
    for (int i = 0; i < bm.bmWidth / 16; ++i)
      EXPECT_EQ(GetPixel(m, i * 16, 0), RGB(255, 0, 255));
    DeleteDC(m);
    DeleteObject(b);
  }
  HBITMAP pan = LoadBitmapW(module, u"VT_MOVEALL");
  BITMAP bm;
  GetObjectW(pan, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 32);
  DeleteObject(pan);
  // Cursors by name: one shared handle a name, which release leaves alive.
  HCURSOR split = LoadCursorW(module, u"VT_HEADERSPLIT");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(LoadCursorW(module, u"VT_HEADERSPLIT"), split);
  EXPECT_TRUE(DestroyCursor(split));
  EXPECT_TRUE(IconPixels(split, nullptr, nullptr, nullptr, nullptr));
  for (const char16_t* name :
       {u"VT_MOVEALL", u"VT_MOVEEW", u"VT_MOVENS", u"VT_MOVEN", u"VT_MOVES",
        u"VT_MOVEE", u"VT_MOVEW", u"VT_MOVENE", u"VT_MOVENW", u"VT_MOVESE",
        u"VT_MOVESW"})
    EXPECT_NE(LoadCursorW(module, name), nullptr)
        << std::string(name, name + 4);
  EXPECT_EQ(LoadCursorW(module, u"NO_SUCH_CURSOR"), nullptr);
  // Shell icons, drawn again at the small size.
  HICON folder = LoadIconW(nullptr, u"QS_FOLDER");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(LoadIconW(module, u"qs_folder"), folder);
  auto small = static_cast<HICON>(
      LoadImageW(nullptr, u"QS_FOLDER", IMAGE_ICON, 16, 16, 0));
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(IconPixels(small, &w, &h, &px, nullptr));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(px[0] >> 24, 0u);             // transparent corner
  EXPECT_EQ(px[8 * 16 + 8] >> 24, 255u);  // opaque body
  DestroyIcon(small);
  EXPECT_EQ(LoadIconW(nullptr, u"NO_SUCH_ICON"), nullptr);
}

TEST_F(ImageTest, IconsDrawWithTransparencyAndCopyToSmallSizes) {
  HICON app = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_ERROR));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_ERROR)), app);  // shared
  EXPECT_TRUE(DestroyIcon(app));
  Canvas c(32, 32, kBlue);
  DrawIconEx(c.dc, 0, 0, app, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), kBlue);   // transparent corner
  EXPECT_NE(c.At(16, 8), kBlue);  // the red disc
  HICON small = static_cast<HICON>(
      CopyImage(app, IMAGE_ICON, 16, 16, LR_COPYFROMRESOURCE));
  int w = 0, h = 0;
  ASSERT_TRUE(IconPixels(small, &w, &h, nullptr, nullptr));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(DestroyIcon(small));
  HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  POINT hot{-1, -1};
  std::vector<uint32_t> px;
  ASSERT_TRUE(IconPixels(arrow, &w, &h, &px, &hot));
  EXPECT_EQ(hot, (POINT{0, 0}));
  EXPECT_EQ(px[0] >> 24, 255u);
  EXPECT_EQ(px[31] >> 24, 0u);
  ICONINFO ii;
  ASSERT_TRUE(GetIconInfo(app, &ii));
  HICON again = CreateIconIndirect(&ii);
  std::vector<uint32_t> a, b;
  IconPixels(app, nullptr, nullptr, &a, nullptr);
  IconPixels(again, nullptr, nullptr, &b, nullptr);
  EXPECT_EQ(a, b);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyIcon(again);
}

TEST_F(ImageTest, ImageListMaskedDrawing) {
  // A strip of two 4 x 4 images, magenta as mask colour.
  Canvas strip(8, 4, RGB(255, 0, 255));
  RECT left{1, 1, 3, 3}, right{4, 0, 8, 4};
  HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
  FillRect(strip.dc, &left, red);
  FillRect(strip.dc, &right, blue);
  HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  SelectObject(strip.dc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ bm = SelectObject(strip.dc, GetStockObject(WHITE_BRUSH));
  (void)bm;
  SelectObject(strip.dc, strip.old);  // free the bitmap for the list
  EXPECT_EQ(ImageList_AddMasked(il, strip.bitmap, RGB(255, 0, 255)), 0);
  SelectObject(strip.dc, strip.bitmap);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  Canvas c(4, 4, kBlack);
  ImageList_Draw(il, 0, c.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.Map(kRed), "....\n.##.\n.##.\n....\n");
  EXPECT_EQ(c.Count(kBlack), 12);
  // Normal with a background colour fills the masked pixels.
  ImageList_SetBkColor(il, RGB(0, 255, 0));
  ImageList_Draw(il, 0, c.dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(c.Count(RGB(0, 255, 0)), 12);
  // Blended 50% with the highlight colour.
  c.Fill(kBlack);
  ImageList_DrawEx(il, 1, c.dc, 0, 0, 0, 0, CLR_NONE, kRed, ILD_BLEND50);
  EXPECT_EQ(c.At(0, 0), RGB(127, 0, 127));
  // Overlay image 1 drawn over image 0.
  c.Fill(kBlack);
  ImageList_SetOverlayImage(il, 1, 1);
  ImageList_Draw(il, 0, c.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(c.Count(kBlue), 16);
  // Disabled: only the shadow and highlight colours appear.
  c.Fill(kWhite);
  ImageList_Draw(il, 1, c.dc, 0, 0, ILD_TRANSPARENT | ILD_DISABLED_QS);
  EXPECT_EQ(c.At(0, 0), ClassicSysColor(COLOR_BTNSHADOW));
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));
  DeleteObject(red);
  DeleteObject(blue);
}

TEST_F(ImageTest, ImageListKeepsAlphaOf32BitImages) {
  Canvas strip(2, 1);
  strip.bits[0] = 0x80800000;  // half-transparent (straight alpha) red-ish
  strip.bits[1] = 0x00000000;
  HIMAGELIST il = ImageList_Create(2, 1, ILC_COLOR32, 1, 1);
  SelectObject(strip.dc, strip.old);
  ImageList_Add(il, strip.bitmap, nullptr);
  SelectObject(strip.dc, strip.bitmap);
  Canvas c(2, 1, kBlack);
  ImageList_Draw(il, 0, c.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.At(0, 0), RGB(64, 0, 0));
  EXPECT_EQ(c.At(1, 0), kBlack);
  ImageList_Destroy(il);
}

TEST_F(ImageTest, EveryObmBitmapExists) {
  const int ids[] = {OBM_CLOSE,      OBM_UPARROW,   OBM_DNARROW,  OBM_RGARROW,
                     OBM_LFARROW,    OBM_REDUCE,    OBM_ZOOM,     OBM_RESTORE,
                     OBM_REDUCED,    OBM_ZOOMD,     OBM_RESTORED, OBM_UPARROWD,
                     OBM_DNARROWD,   OBM_RGARROWD,  OBM_LFARROWD, OBM_MNARROW,
                     OBM_COMBO,      OBM_UPARROWI,  OBM_DNARROWI, OBM_RGARROWI,
                     OBM_LFARROWI,   OBM_SIZE,      OBM_BTSIZE,   OBM_CHECK,
                     OBM_CHECKBOXES, OBM_BTNCORNERS};
  for (int id : ids) {
    HBITMAP b = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
    ASSERT_NE(b, nullptr) << id;
    BITMAP bm;
    ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_GE(bm.bmWidth, 5) << id;
    EXPECT_GE(bm.bmHeight, 5) << id;
    bool mono = id == OBM_CHECK || id == OBM_MNARROW || id == OBM_BTNCORNERS;
    EXPECT_EQ(bm.bmBitsPixel, mono ? 1 : 32) << id;
    // Each is a picture, not a blank.
    HDC m = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(m, b);
    std::set<COLORREF> seen;
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) seen.insert(GetPixel(m, x, y));
    EXPECT_GE(seen.size(), 2u) << id;
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(b);
  }
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

// The draw styles of image lists: mask, blends towards a colour or the
// destination, cropping, and lists cleared by removal or a new size.
TEST_F(ImageTest, ImageListStylesAndUpkeep) {
  Canvas strip(8, 4, RGB(255, 0, 255));
  RECT dot{1, 1, 3, 3}, full{4, 0, 8, 4};
  HBRUSH white = CreateSolidBrush(kWhite);
  FillRect(strip.dc, &dot, white);
  FillRect(strip.dc, &full, white);
  SelectObject(strip.dc, strip.old);
  HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_EQ(ImageList_AddMasked(il, strip.bitmap, CLR_DEFAULT), 0);
  SelectObject(strip.dc, strip.bitmap);
  // The mask: black where the image is, white where it is transparent.
  Canvas c(4, 4, kRed);
  ASSERT_TRUE(ImageList_Draw(il, 0, c.dc, 0, 0, ILD_MASK));
  EXPECT_EQ(c.Map(kBlack), "....\n.##.\n.##.\n....\n");
  EXPECT_EQ(c.Count(kWhite), 12);
  // Blended towards the highlight colour (CLR_DEFAULT): half of each.
  COLORREF hl = ClassicSysColor(COLOR_HIGHLIGHT);
  c.Fill(kBlack);
  ImageList_DrawEx(il, 1, c.dc, 0, 0, 0, 0, CLR_NONE, CLR_DEFAULT, ILD_BLEND50);
  EXPECT_EQ(c.At(2, 2),
            RGB((255 + GetRValue(hl)) / 2, (255 + GetGValue(hl)) / 2,
                (255 + GetBValue(hl)) / 2));
  // A quarter with ILD_BLEND25.
  ImageList_DrawEx(il, 1, c.dc, 0, 0, 0, 0, CLR_NONE, kBlack, ILD_BLEND25);
  EXPECT_EQ(c.At(2, 2), RGB(191, 191, 191));
  // Without a blend colour the image is blended with the destination.
  c.Fill(kBlack);
  ImageList_DrawEx(il, 1, c.dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_BLEND50);
  EXPECT_NEAR(GetRValue(c.At(2, 2)), 128, 1);
  EXPECT_EQ(c.At(0, 0), c.At(3, 3));
  // Only the transparent parts of the masked image stay unblended.
  c.Fill(kBlack);
  ImageList_DrawEx(il, 0, c.dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_BLEND50);
  EXPECT_EQ(c.Count(kBlack), 12);
  // A smaller extent crops; nothing stretches.
  c.Fill(kBlack);
  ImageList_DrawEx(il, 1, c.dc, 1, 1, 2, 3, CLR_NONE, CLR_NONE, ILD_NORMAL);
  EXPECT_EQ(c.Map(kWhite), "....\n.##.\n.##.\n.##.\n");
  // The list's bitmaps: the images side by side and the mask (1 where
  // transparent).
  IMAGEINFO info;
  ASSERT_TRUE(ImageList_GetImageInfo(il, 1, &info));
  EXPECT_EQ(info.rcImage, (RECT{4, 0, 8, 4}));
  HDC m = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(m, info.hbmMask);
  EXPECT_EQ(GetPixel(m, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(m, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(m, 5, 0), kBlack);
  SelectObject(m, info.hbmImage);
  EXPECT_EQ(GetPixel(m, 5, 0), kWhite);
  SelectObject(m, old);
  DeleteDC(m);
  // Removing one, then all; a new size empties the list.
  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  EXPECT_FALSE(ImageList_Remove(il, 1));
  EXPECT_FALSE(ImageList_Draw(il, 1, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  ImageList_AddMasked(il, strip.bitmap, RGB(255, 0, 255));
  ASSERT_TRUE(ImageList_SetIconSize(il, 8, 8));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(il, &cx, &cy);
  EXPECT_EQ(cx, 8);
  ImageList_Destroy(il);
  DeleteObject(white);
}

}  // namespace
}  // namespace qs
