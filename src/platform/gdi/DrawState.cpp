// DrawStateW: texts, icons, bitmaps and caller-drawn images drawn normally,
// embossed (disabled), dithered or in one colour.
//
// The image is drawn twice off screen, once on white and once on black: a
// pixel belongs to the image where either drawing changed it, and its
// colour is the one drawn on black. The disabled and one-colour looks take
// the image's dark pixels (those not white on the white drawing), the way
// such images are cut out of a monochrome copy.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

constexpr uint32_t kWhitePx = 0xFFFFFF;

uint32_t Px(COLORREF c) {
  return uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 |
         uint32_t(GetRValue(c)) << 16;
}

// A 32-bit top-down DIB section with a memory DC, for pixel work.
class Scratch {
 public:
  Scratch(HDC like, int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(like);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Scratch() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool ok() const { return bits_ != nullptr; }
  HDC dc() const { return dc_; }
  uint32_t& at(int x, int y) { return bits_[size_t(y) * w_ + x]; }
  void Fill(uint32_t px) { std::fill_n(bits_, size_t(w_) * h_, px); }

 private:
  int w_, h_;
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

std::u16string_view TextOf(LPARAM data, WPARAM wdata) {
  auto* text = reinterpret_cast<const char16_t*>(data);
  if (!text) return {};
  return wdata ? std::u16string_view(text, wdata) : std::u16string_view(text);
}

// The image's own size when cx or cy is 0.
bool ImageSize(HDC dc, UINT type, LPARAM data, WPARAM wdata, int* cx, int* cy) {
  SIZE size{};
  switch (type) {
    case DST_TEXT: {
      std::u16string_view t = TextOf(data, wdata);
      GetTextExtentPoint32W(dc, t.data(), int(t.size()), &size);
      break;
    }
    case DST_PREFIXTEXT: {
      std::u16string_view t = TextOf(data, wdata);
      RECT r{};
      DrawTextW(dc, t.data(), int(t.size()), &r, DT_CALCRECT | DT_SINGLELINE);
      size = SIZE{r.right - r.left, r.bottom - r.top};
      break;
    }
    case DST_ICON: {
      ICONINFO ii;
      if (!GetIconInfo(reinterpret_cast<HICON>(data), &ii)) return false;
      BITMAP bm{};
      GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
      size = SIZE{bm.bmWidth, ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
      break;
    }
    case DST_BITMAP: {
      BITMAP bm{};
      if (!GetObjectW(reinterpret_cast<HBITMAP>(data), sizeof bm, &bm))
        return false;
      size = SIZE{bm.bmWidth, bm.bmHeight};
      break;
    }
    default:
      break;  // a caller-drawn image has no size of its own
  }
  if (*cx == 0) *cx = size.cx;
  if (*cy == 0) *cy = size.cy;
  return true;
}

// Draws the image into `target` at (0, 0) with the font and text colour of
// `dc`.
bool DrawImage(HDC dc, HDC target, DRAWSTATEPROC proc, UINT type, LPARAM data,
               WPARAM wdata, int cx, int cy, UINT flags) {
  switch (type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      std::u16string_view t = TextOf(data, wdata);
      HGDIOBJ old_font = SelectObject(target, GetCurrentObject(dc, OBJ_FONT));
      SetTextColor(target, GetTextColor(dc));
      SetBkMode(target, TRANSPARENT);
      RECT r{0, 0, cx, cy};
      UINT fmt = DT_SINGLELINE | DT_NOCLIP;
      if (type == DST_TEXT) fmt |= DT_NOPREFIX;
      if (flags & DSS_HIDEPREFIX) fmt |= DT_HIDEPREFIX;
      if (flags & DSS_PREFIXONLY) fmt |= DT_PREFIXONLY;
      if (flags & DSS_RIGHT) fmt |= DT_RIGHT;
      DrawTextW(target, t.data(), int(t.size()), &r, fmt);
      SelectObject(target, old_font);
      return true;
    }
    case DST_ICON:
      return DrawIconEx(target, 0, 0, reinterpret_cast<HICON>(data), cx, cy, 0,
                        nullptr, DI_NORMAL);
    case DST_BITMAP: {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(data));
      BOOL ok = old && BitBlt(target, 0, 0, cx, cy, mem, 0, 0, SRCCOPY);
      if (old) SelectObject(mem, old);
      DeleteDC(mem);
      return ok;
    }
    case DST_COMPLEX:
      if (!proc) return false;
      SelectObject(target, GetCurrentObject(dc, OBJ_FONT));
      SetTextColor(target, GetTextColor(dc));
      return proc(target, data, wdata, cx, cy);
    default:
      return false;
  }
}

}  // namespace

BOOL DrawStateW(HDC dc, HBRUSH brush, DRAWSTATEPROC proc, LPARAM data,
                WPARAM wdata, int x, int y, int cx, int cy, UINT flags) {
  UINT type = flags & 0xF;
  if (type > DST_BITMAP || !GetObjectType(dc)) return FALSE;
  if (!ImageSize(dc, type, data, wdata, &cx, &cy)) return FALSE;
  if (cx <= 0 || cy <= 0) return TRUE;  // nothing to draw
  Scratch on_white(dc, cx, cy), on_black(dc, cx, cy);
  if (!on_white.ok() || !on_black.ok()) return FALSE;
  on_white.Fill(kWhitePx);
  on_black.Fill(0);
  if (!DrawImage(dc, on_white.dc(), proc, type, data, wdata, cx, cy, flags) ||
      !DrawImage(dc, on_black.dc(), proc, type, data, wdata, cx, cy, flags))
    return FALSE;

  // The destination is read, changed where the image lies, and written
  // back, so the DC's clipping applies to the result. The embossed look
  // reaches one pixel further right and down.
  int ox = (flags & DSS_DISABLED) ? 1 : 0;
  Scratch out(dc, cx + ox, cy + ox);
  if (!out.ok()) return FALSE;
  BitBlt(out.dc(), 0, 0, cx + ox, cy + ox, dc, x, y, SRCCOPY);
  auto inside = [&](int i, int j) {
    return on_white.at(i, j) != kWhitePx || on_black.at(i, j) != 0;
  };
  auto dark = [&](int i, int j) { return on_white.at(i, j) != kWhitePx; };
  if (flags & DSS_DISABLED) {
    uint32_t light = Px(ClassicSysColor(COLOR_BTNHIGHLIGHT));
    uint32_t shadow = Px(ClassicSysColor(COLOR_BTNSHADOW));
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if (dark(i, j)) out.at(i + 1, j + 1) = light;
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if (dark(i, j)) out.at(i, j) = shadow;
  } else if (flags & DSS_MONO) {
    LOGBRUSH lb{};
    uint32_t color = Px(GetTextColor(dc));
    if (brush && GetObjectW(brush, sizeof lb, &lb)) color = Px(lb.lbColor);
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if (dark(i, j)) out.at(i, j) = color;
  } else {
    // Normal, or dithered: every other pixel of the image, checkerwise.
    bool dither = flags & DSS_UNION;
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if (inside(i, j) && (!dither || ((i + j) & 1) == 0))
          out.at(i, j) = on_black.at(i, j);
  }
  return BitBlt(dc, x, y, cx + ox, cy + ox, out.dc(), 0, 0, SRCCOPY);
}

}  // namespace qs
