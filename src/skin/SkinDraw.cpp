/*
 * Paints pieces of strip bitmaps onto device contexts, and also tiles, copies and turns bitmaps
 * and builds regions from them. The strip painters share one path: CutFrame turns a strip, a frame
 * number and margins into a clamped source rectangle, and Piece or FillTiled copies its parts,
 * with a StretchMode set on the target where they may be scaled. Tiled or key-coloured output made
 * of several pieces is composed in a temporary bitmap and then copied; plain stretched pieces can
 * go straight to the target. Nothing is kept between calls.
 */
#include "skin/SkinDraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Controls.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"
#include "skin/SkinObjects.h"

namespace qs {

namespace {

// A frame of a strip with sane geometry (see the top of the header).
struct Frame {
  int x = 0, y = 0, w = 0, h = 0;
  // Margins measured inwards from the frame's edges; CutFrame keeps left + right within w and top
  // + bottom within h.
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// A null or empty bitmap gives an empty frame, so callers that test Empty need no bitmap check of
// their own.
Frame CutFrame(TBitmap* bitmap, bool stacked, int frames, int index,
               const RECT& margins) {
  Frame f;
  if (!bitmap || bitmap->Empty()) return f;
  int length = stacked ? bitmap->Height() : bitmap->Width();
  // At most one frame per pixel of length, so the division below cannot give 0. A strip 10 wide
  // with 3 frames has frames 3 wide: frame 3 starts at x = 6 and column 9 goes unused.
  frames = std::clamp(frames, 1, std::max(length, 1));
  index = std::clamp(index, 1, frames);
  f.w = stacked ? bitmap->Width() : bitmap->Width() / frames;
  f.h = stacked ? bitmap->Height() / frames : bitmap->Height();
  f.x = stacked ? 0 : (index - 1) * f.w;
  f.y = stacked ? (index - 1) * f.h : 0;
  // The left or top margin is served first and the opposite one gets what remains: margins 5 and 5
  // in a frame 8 wide become 5 and 3. The middle can thus be 0 but not negative.
  f.left = std::clamp<int>(margins.left, 0, f.w);
  f.right = std::clamp<int>(margins.right, 0, f.w - f.left);
  f.top = std::clamp<int>(margins.top, 0, f.h);
  f.bottom = std::clamp<int>(margins.bottom, 0, f.h - f.top);
  return f;
}

HDC SourceDc(TBitmap* bitmap) { return bitmap->Canvas()->Handle(); }

// StretchBlt that skips empty pieces (an empty source or target would
// otherwise mirror or fail).
void Piece(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
           int sh) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  if (w == sw && h == sh)
    BitBlt(dst, x, y, w, h, src, sx, sy, SRCCOPY);
  else
    StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
}

// Fills (x, y, w, h) of `dst` with the source tile, whole tiles from the
// top-left; the area is covered by doubling what is already drawn, so a
// one-pixel tile costs a few dozen blits, not one per pixel. `dst` must
// show what was drawn into it (a memory DC).
void FillTiled(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy,
               int sw, int sh) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // The first tile is copied whole even if the area is smaller, so the fill can run up to sw - 1
  // columns and sh - 1 rows past it.
  BitBlt(dst, x, y, sw, sh, src, sx, sy, SRCCOPY);
  int across = ((w + sw - 1) / sw) * sw, down = ((h + sh - 1) / sh) * sh;
  // For w = 10 and sw = 3, across is 12 and the finished width grows from 3 to 6 to 12. Both done
  // and across are multiples of sw, so the pattern stays in step.
  for (int done = sw; done < across;) {
    int step = std::min(done, across - done);
    BitBlt(dst, x + done, y, step, sh, dst, x, y, SRCCOPY);
    done += step;
  }
  for (int done = sh; done < down;) {
    int step = std::min(done, down - done);
    BitBlt(dst, x, y + done, across, step, dst, x, y, SRCCOPY);
    done += step;
  }
}

// The nine pieces of `f` into (x, y, w, h) of `dst`, in the order that lets
// the right and bottom pieces cover tiles running past the centre.
void NinePieces(HDC dst, int x, int y, int w, int h, HDC src, Frame f,
                bool tile) {
  // Margins that do not fit are dropped as a pair, and that direction becomes all middle: with 6 +
  // 6 in a target 10 wide, l and r are 0 and cw is 10.
  if (f.left + f.right > w) f.left = f.right = 0;
  if (f.top + f.bottom > h) f.top = f.bottom = 0;
  const int l = f.left, t = f.top, r = f.right, b = f.bottom;
  const int cw = w - l - r, ch = h - t - b;
  // These are 0 when the margins use up the frame; the centre is then not drawn and the target
  // keeps its old pixels there.
  const int fcw = f.w - l - r, fch = f.h - t - b;
  Piece(dst, x, y, l, t, src, f.x, f.y, l, t);
  Piece(dst, x, y + h - b, l, b, src, f.x, f.y + f.h - b, l, b);
  Piece(dst, x + w - r, y, r, t, src, f.x + f.w - r, f.y, r, t);
  Piece(dst, x, y + t, l, ch, src, f.x, f.y + t, l, fch);
  Piece(dst, x + l, y, cw, t, src, f.x + l, f.y, fcw, t);
  if (tile)
    FillTiled(dst, x + l, y + t, cw, ch, src, f.x + l, f.y + t, fcw, fch);
  else
    Piece(dst, x + l, y + t, cw, ch, src, f.x + l, f.y + t, fcw, fch);
  Piece(dst, x + w - r, y + h - b, r, b, src, f.x + f.w - r, f.y + f.h - b, r,
        b);
  Piece(dst, x + w - r, y + t, r, ch, src, f.x + f.w - r, f.y + t, r, fch);
  Piece(dst, x + l, y + h - b, cw, b, src, f.x + l, f.y + f.h - b, fcw, b);
}

// Keeps a DC's stretch mode for a scope and sets COLORONCOLOR.
class StretchMode {
 public:
  // COLORONCOLOR blends no pixels, so scaling makes no near-magenta shades that a later key-colour
  // copy would fail to leave out.
  explicit StretchMode(HDC dc)
      : dc_(dc), old_(SetStretchBltMode(dc, COLORONCOLOR)) {}
  ~StretchMode() {
    // SetStretchBltMode returns 0 on failure, and then there is no earlier mode to put back.
    if (old_) SetStretchBltMode(dc_, old_);
  }

 private:
  HDC dc_;
  int old_;
};

std::unique_ptr<TBitmap> NewBitmap(int w, int h) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(std::max(w, 0), std::max(h, 0));
  return bitmap;
}

}  // namespace

RECT ElementMargins(const TDataSkinObject& e) {
  return RECT{e.LeftWidth, e.TopHeight, e.RightWidth, e.BottomHeight};
}

std::unique_ptr<TBitmap> RenderElement(const RECT& target, TBitmap* bitmap,
                                       const RECT& margins, bool stacked,
                                       bool tile, int frames, int frame_index) {
  // Only the target's size counts: drawing starts at (0, 0) of the new bitmap, whose edges also
  // cut off tiles running too far.
  int w = target.right - target.left, h = target.bottom - target.top;
  auto result = NewBitmap(w, h);
  Frame f = CutFrame(bitmap, stacked, frames, frame_index, margins);
  if (f.Empty() || result->Empty()) return result;
  HDC dst = result->Canvas()->Handle();
  StretchMode mode(dst);
  NinePieces(dst, 0, 0, w, h, SourceDc(bitmap), f, tile);
  return result;
}

// Goes through RenderElement's bitmap for tiling, because FillTiled reads back its own output, and
// for the key colour, because DrawTransparent copies from a finished picture.
void DrawElement(HDC dc, const RECT& rect, TBitmap* bitmap, bool stacked,
                 bool tile, bool transparent, int frames, int frame_index,
                 const RECT& margins) {
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  if (!bitmap || bitmap->Empty()) return;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w == 0 || h == 0) return;
  Frame f = CutFrame(bitmap, stacked, frames, frame_index, margins);
  // False when the margins fill the frame, as 4 + 4 in a frame 8 wide do. NinePieces may then
  // leave the middle undrawn, so the direct path is not taken.
  bool whole_pieces = f.w - f.left - f.right > 0 && f.h - f.top - f.bottom > 0;
  if (!transparent && whole_pieces && !tile) {
    // Stretched pieces cover exactly the rectangle: straight onto the DC,
    // without the intermediate bitmap.
    StretchMode mode(dc);
    NinePieces(dc, rect.left, rect.top, w, h, SourceDc(bitmap), f, false);
    return;
  }
  auto rendered =
      RenderElement(rect, bitmap, margins, stacked, tile, frames, frame_index);
  if (transparent) {
    DrawTransparent(dc, rect, rendered.get(), kSkinKeyColor);
  } else {
    BitBlt(dc, rect.left, rect.top, w, h, rendered->Canvas()->Handle(), 0, 0,
           SRCCOPY);
  }
}

void DrawElement(HDC dc, const RECT& rect, const TDataSkinObject& element,
                 int frame_index) {
  // Only a Tile of exactly 1 tiles the centre, while any nonzero Trans leaves out the key colour.
  DrawElement(dc, rect, element.Map.get(), element.Stacked, element.Tile == 1,
              element.Trans != 0, element.Frame, frame_index,
              ElementMargins(element));
}

void DrawElementTiled(TCanvas* canvas, const RECT& rect, TBitmap* bitmap,
                      bool stacked, bool transparent, int frames,
                      int frame_index, const RECT& margins) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (!canvas || w <= 0 || h <= 0) return;
  Frame f = CutFrame(bitmap, stacked, frames, frame_index, margins);
  if (f.Empty()) return;
  auto temp = NewBitmap(w, h);
  HDC dst = temp->Canvas()->Handle();
  HDC src = SourceDc(bitmap);
  StretchMode mode(dst);
  Piece(dst, 0, 0, std::min(f.left, w), h, src, f.x, f.y, std::min(f.left, w),
        f.h);
  int middle = f.w - f.left - f.right;
  // Without a middle the step would be 0 and the loop would not end. For w = 100, margins of 10
  // and a middle of 30, tiles start at 10, 40 and 70; the right piece, drawn last, covers columns
  // 90 to 99.
  if (middle > 0)
    for (int x = f.left; x < w - f.right; x += middle)
      Piece(dst, x, 0, middle, h, src, f.x + f.left, f.y, middle, f.h);
  Piece(dst, w - f.right, 0, f.right, h, src, f.x + f.w - f.right, f.y, f.right,
        f.h);
  HDC out = canvas->Handle();
  if (transparent)
    DrawTransparent(out, rect, temp.get(), kSkinKeyColor);
  else
    BitBlt(out, rect.left, rect.top, w, h, dst, 0, 0, SRCCOPY);
}

void StretchThreePart(HDC dc, const RECT& rect, TBitmap* bitmap, bool stacked,
                      int frames, int frame_index, const RECT& margins) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  Frame f = CutFrame(bitmap, stacked, frames, frame_index, margins);
  if (f.Empty()) return;
  HDC src = SourceDc(bitmap);
  StretchMode mode(dc);
  // Past this test l + r is at most f.w and f.w at most w, so the middle's width cannot be
  // negative.
  if (f.w > w) {
    Piece(dc, rect.left, rect.top, w, h, src, f.x, f.y, f.w, f.h);
    return;
  }
  const int l = f.left, r = f.right;
  Piece(dc, rect.left, rect.top, l, h, src, f.x, f.y, l, f.h);
  Piece(dc, rect.left + l, rect.top, w - l - r, h, src, f.x + l, f.y,
        f.w - l - r, f.h);
  Piece(dc, rect.right - r, rect.top, r, h, src, f.x + f.w - r, f.y, r, f.h);
}

void DrawStripFrame(HDC dc, const RECT& rect, TBitmap* bitmap, bool transparent,
                    int frames, int frame_index) {
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  Frame f = CutFrame(bitmap, false, frames, frame_index, RECT{});
  if (f.Empty()) return;
  HDC src = SourceDc(bitmap);
  StretchMode mode(dc);
  if (transparent)
    TransparentBlt(dc, rect.left, rect.top, w, h, src, f.x, f.y, f.w, f.h,
                   kSkinKeyColor);
  else
    Piece(dc, rect.left, rect.top, w, h, src, f.x, f.y, f.w, f.h);
}

void DrawFrameCentred(HDC dc, const RECT& rect, TBitmap* bitmap,
                      bool transparent, int frames, int frame_index) {
  Frame f = CutFrame(bitmap, false, frames, frame_index, RECT{});
  if (f.Empty()) return;
  // A frame 7 wide in a rectangle 20 wide starts 6 pixels in. A larger frame gets a negative
  // offset and sticks out on both sides.
  int x = rect.left + (rect.right - rect.left - f.w) / 2;
  int y = rect.top + (rect.bottom - rect.top - f.h) / 2;
  HDC src = SourceDc(bitmap);
  if (transparent)
    TransparentBlt(dc, x, y, f.w, f.h, src, f.x, f.y, f.w, f.h, kSkinKeyColor);
  else
    BitBlt(dc, x, y, f.w, f.h, src, f.x, f.y, SRCCOPY);
}

void TileBitmap(TCanvas* canvas, const RECT& source, TBitmap* bitmap,
                const RECT& target) {
  if (!canvas || !bitmap || bitmap->Empty()) return;
  RECT s = source;
  s.left = std::max<LONG>(s.left, 0);
  s.top = std::max<LONG>(s.top, 0);
  s.right = std::min<LONG>(s.right, bitmap->Width());
  s.bottom = std::min<LONG>(s.bottom, bitmap->Height());
  int sw = s.right - s.left, sh = s.bottom - s.top;
  int w = target.right - target.left, h = target.bottom - target.top;
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  // Whole tiles, built in a bitmap of their own and copied in one blit.
  int across = ((w + sw - 1) / sw) * sw, down = ((h + sh - 1) / sh) * sh;
  // FillTiled reads back what it drew, which a window's DC does not guarantee. The size is in
  // whole tiles: a target 50 wide with tiles 20 wide gets 60 columns, 10 of them past its right
  // edge.
  auto tiles = NewBitmap(across, down);
  HDC dst = tiles->Canvas()->Handle();
  FillTiled(dst, 0, 0, across, down, SourceDc(bitmap), s.left, s.top, sw, sh);
  BitBlt(canvas->Handle(), target.left, target.top, across, down, dst, 0, 0,
         SRCCOPY);
}

void DrawTransparent(HDC dc, const RECT& rect, TBitmap* bitmap, COLORREF key) {
  if (!bitmap || bitmap->Empty()) return;
  int w = std::min<int>(rect.right - rect.left, bitmap->Width());
  int h = std::min<int>(rect.bottom - rect.top, bitmap->Height());
  if (w <= 0 || h <= 0) return;
  // The key colour's pixels are left out, pixel for pixel as a mask blit
  // through the key's monochrome mask would.
  TransparentBlt(dc, rect.left, rect.top, w, h, SourceDc(bitmap), 0, 0, w, h,
                 key);
}

HRGN RegionFromBitmap(TBitmap* bitmap, int x, int y, int red_tolerance,
                      int green_tolerance, int blue_tolerance, COLORREF key) {
  // Starts empty, which is also the answer for a missing bitmap; the caller has to delete it in
  // that case too.
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  if (!bitmap || bitmap->Empty()) return result;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels =
      BitmapPixels(bitmap->Handle(), &w, &h, nullptr);
  // A COLORREF holds red in its low byte, while these pixels hold blue there, hence the different
  // shifts here and in is_key.
  const int lo_r = int(key & 0xFF), lo_g = int((key >> 8) & 0xFF),
            lo_b = int((key >> 16) & 0xFF);
  // The range only goes up from the key: a channel of 100 with a tolerance of 5 matches 100 to
  // 105, not 99.
  const int hi_r = std::min(255, lo_r + red_tolerance),
            hi_g = std::min(255, lo_g + green_tolerance),
            hi_b = std::min(255, lo_b + blue_tolerance);
  auto is_key = [&](uint32_t p) {
    int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r >= lo_r && r <= hi_r && g >= lo_g && g <= hi_g && b >= lo_b &&
           b <= hi_b;
  };
  // Rectangles go to the region in blocks of at most 2000, each block made
  // into a region of its own and merged.
  constexpr size_t kBlock = 2000;
  std::vector<RECT> rects;
  rects.reserve(500);
  auto flush = [&] {
    if (rects.empty()) return;
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) +
                              rects.size() * sizeof(RECT));
    RGNDATAHEADER header;
    header.nCount = DWORD(rects.size());
    header.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    header.rcBound = rects.front();
    for (const RECT& r : rects) {
      header.rcBound.left = std::min(header.rcBound.left, r.left);
      header.rcBound.top = std::min(header.rcBound.top, r.top);
      header.rcBound.right = std::max(header.rcBound.right, r.right);
      header.rcBound.bottom = std::max(header.rcBound.bottom, r.bottom);
    }
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, rects.data(),
                rects.size() * sizeof(RECT));
    HRGN block = ExtCreateRegion(nullptr, DWORD(data.size()),
                                 reinterpret_cast<const RGNDATA*>(data.data()));
    if (block) {
      CombineRgn(result, result, block, RGN_OR);
      DeleteObject(block);
    }
    rects.clear();
  };
  for (int row = 0; row < h; ++row) {
    const uint32_t* line = pixels.data() + size_t(row) * size_t(w);
    for (int col = 0; col < w;) {
      if (is_key(line[col])) {
        ++col;
        continue;
      }
      // A run from column 2 up to a key pixel at column 6 gets left 2 and right 6, before x is
      // added; the right edge is exclusive.
      int start = col;
      while (col < w && !is_key(line[col])) ++col;
      rects.push_back(RECT{start + x, row + y, col + x, row + y + 1});
      if (rects.size() == kBlock) flush();
    }
  }
  // Hands over the last, partly filled block: 4500 runs leave 500 after two full ones.
  flush();
  return result;
}

void PaintParentBackground(TControl* control, HDC dc) {
  if (!control || !control->Parent()) return;
  TWinControl* parent = control->Parent();
  RECT r = control->BoundsRect();
  int saved = SaveDC(dc);
  // Moves the parent's point (r.left, r.top) to the DC's current origin: for a control at (30,
  // 40), what the parent draws there lands at (0, 0).
  OffsetViewportOrgEx(dc, -r.left, -r.top, nullptr);
  // Clip coordinates are logical, so this follows the shift and uses the parent's coordinates.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  if (parent->HandleAllocated()) {
    SendMessageW(parent->Handle(), WM_ERASEBKGND, WPARAM(dc), 0);
    SendMessageW(parent->Handle(), WM_PAINT, WPARAM(dc), 0);
  } else {
    parent->Perform(WM_ERASEBKGND, WPARAM(dc), 0);
    parent->Perform(WM_PAINT, WPARAM(dc), 0);
  }
  RestoreDC(dc, saved);
}

std::u16string AnsiToWide(std::string_view text) { return Utf8ToUtf16(text); }

int DrawTextAW(HDC dc, std::u16string_view text, RECT* rect, UINT format) {
  // A view need not end in a null, but a length of -1 makes DrawTextW look for one, hence the
  // copy.
  std::u16string copy(text);
  return DrawTextW(dc, copy.c_str(), -1, rect, format);
}

void CopyBitmap(TBitmap* source, TBitmap* destination) {
  if (!source || !destination) return;
  destination->SetPixelFormat(source->PixelFormat());
  destination->SetSize(source->Width(), source->Height());
  if (source->Empty()) return;
  BitBlt(destination->Canvas()->Handle(), 0, 0, source->Width(),
         source->Height(), source->Canvas()->Handle(), 0, 0, SRCCOPY);
}

namespace {

// Turns the bitmap: destination pixel (x, y) of the W' x H' result takes
// source pixel pick(x, y) of the W x H original.
template <class Pick>
void Rotate(TBitmap* bitmap, Pick pick) {
  if (!bitmap || bitmap->Empty()) return;
  int w = 0, h = 0;
  // The pixels are taken out first because the same bitmap is resized and overwritten below.
  std::vector<uint32_t> pixels =
      BitmapPixels(bitmap->Handle(), &w, &h, nullptr);
  if (pixels.empty()) return;
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(h, w);
  for (int y = 0; y < w; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < h; ++x) {
      auto [sx, sy] = pick(x, y, w, h);
      uint32_t p = pixels[size_t(sy) * size_t(w) + size_t(sx)];
      row[3 * x] = uint8_t(p);
      row[3 * x + 1] = uint8_t(p >> 8);
      row[3 * x + 2] = uint8_t(p >> 16);
    }
  }
}

}  // namespace

// The right-hand column becomes the top row: in a 3 x 2 bitmap, target (0, 0) takes source (2, 0).
void RotateLeft(TBitmap* bitmap) {
  Rotate(bitmap, [](int x, int y, int w, int) {
    return std::pair<int, int>{w - 1 - y, x};
  });
}

// The left-hand column, read from the bottom, becomes the top row: in a 3 x 2 bitmap, target (0,
// 0) takes source (0, 1).
void RotateRight(TBitmap* bitmap) {
  Rotate(bitmap, [](int x, int y, int, int h) {
    return std::pair<int, int>{y, h - 1 - x};
  });
}

}  // namespace qs
