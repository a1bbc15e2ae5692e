// Fixture and helpers of the drawing layer's tests: a fresh Gdi per test and
// small 32-bit memory surfaces to draw into and read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

// A memory DC with a top-down 32-bit DIB section selected.
struct Canvas {
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255))
      : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(COLORREF c) {
    uint32_t px = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16;
    for (int i = 0; i < width * height; ++i) bits[i] = px;
  }
  // The colour of a pixel (ignoring the top byte).
  COLORREF At(int x, int y) const {
    uint32_t px = bits[y * width + x];
    return RGB(BYTE(px >> 16), BYTE(px >> 8), BYTE(px));
  }
  // One character a pixel: '#' where the pixel has colour `c`, '.' otherwise.
  std::string Map(COLORREF c) const {
    std::string s;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) s += At(x, y) == c ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y) == c;
    return n;
  }

  int width, height;
  HBITMAP bitmap = nullptr;
  uint32_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

class GdiTest : public ::testing::Test {
 protected:
  Gdi gdi_;
  Gdi::Scope scope_{gdi_};
};

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace qs
