// Image lists: masked and 32-bit images of one size, drawn normal,
// transparent, blended, masked, disabled and with overlays.
#include <algorithm>
#include <cstring>

#include "platform/gdi/Artwork.h"

namespace qs {

namespace {

// Keeps same-sized images as straight-alpha pixel arrays and draws them through a DC. Bitmaps
// enter through AddStrip, which cuts them into images and folds the mask into alpha, so drawing
// needs no separate mask. Drawing copies the image, applies one style to the copy and then puts an
// optional overlay on top. The strip bitmaps given out by ImageList_GetImageInfo are a cache built
// on demand, and code that changes the images must call DropInfo so that the cache is rebuilt.
struct ImageListObj : GdiObject {
  ImageListObj() : GdiObject(kKindImageList) {}
  ~ImageListObj() override { DropInfo(); }
  // The two info bitmaps are left out on purpose: they stay null in the copy, so two lists do not
  // both remove the same handles.
  ImageListObj(const ImageListObj& o)
      : GdiObject(kKindImageList),
        owner(o.owner),
        cx(o.cx),
        cy(o.cy),
        flags(o.flags),
        bk(o.bk),
        images(o.images) {
    std::copy(std::begin(o.overlays), std::end(o.overlays), overlays);
  }

  // Straight-alpha BGRA pixels (alpha 0 = transparent) of one image.
  struct Image {
    // Row y starts at y * cx of the owning list, so the array must hold cx * cy entries for the
    // list's current size.
    std::vector<uint32_t> px;
  };

  // Removes the cached strip and mask from their owner and forgets them. While the owner is being
  // destroyed the handles are just cleared, with no call back into it.
  void DropInfo() {
    if (owner && !owner->Destroying()) {
      if (info_image) owner->Remove(info_image);
      if (info_mask) owner->Remove(info_mask);
    }
    info_image = nullptr;
    info_mask = nullptr;
  }

  Gdi* owner = Gdi::Current();
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<Image> images;
  // Slots hold image indexes, with -1 for none. Slot 0 is not settable, as a zero overlay field in
  // the draw style means no overlay.
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                      -1, -1, -1, -1, -1, -1, -1, -1};
  // Both are null until ImageList_GetImageInfo builds them, and they are built and dropped as a
  // pair.
  HBITMAP info_image = nullptr, info_mask = nullptr;
};

ImageListObj* Il(HIMAGELIST h) {
  return GetObj<ImageListObj>(h, kKindImageList);
}

// Cuts a strip into images. `transparent(x, y, px)` decides the mask of
// images without alpha.
template <typename F>
int AddStrip(ImageListObj& il, HBITMAP image, F transparent) {
  int w = 0, h = 0;
  bool alpha = false;
  std::vector<uint32_t> src = BitmapPixels(image, &w, &h, &alpha);
  if (src.empty()) return -1;
  // The 0xFE mask drops the ILC_MASK bit, so a 32-bit list counts as such with or without a mask.
  // The bitmap's own alpha then replaces the mask test.
  bool use_alpha = alpha && (il.flags & 0xFE) == ILC_COLOR32;
  // Leftover columns are ignored, but a narrow bitmap still gives one image: at cx 16, a width of
  // 50 gives 3 images and a width of 10 gives 1.
  int n = std::max(1, w / il.cx);
  int first = int(il.images.size());
  for (int i = 0; i < n; ++i) {
    ImageListObj::Image img;
    // Starting from zero leaves the parts that a small bitmap does not cover transparent.
    img.px.assign(size_t(il.cx) * il.cy, 0);
    for (int y = 0; y < std::min(h, il.cy); ++y)
      for (int x = 0; x < il.cx && i * il.cx + x < w; ++x) {
        uint32_t p = src[size_t(y) * w + i * il.cx + x];
        if (use_alpha) {
          img.px[size_t(y) * il.cx + x] = p;
        } else if ((il.flags & ILC_MASK) && transparent(i * il.cx + x, y, p)) {
          img.px[size_t(y) * il.cx + x] = 0;
        } else {
          img.px[size_t(y) * il.cx + x] = (p & 0xFFFFFF) | 0xFF000000;
        }
      }
    il.images.push_back(std::move(img));
  }
  il.DropInfo();
  // The result is the index of the first new image, not the number added.
  return first;
}

// COLORREF keeps red in the low byte while pixels keep blue there: RGB(255, 128, 0) is 0x0080FF
// and becomes 0xFF8000. Alpha is left 0, so callers that need an opaque pixel must set it.
uint32_t Px(COLORREF c) {
  return uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 |
         uint32_t(GetRValue(c)) << 16;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  Gdi* g = Gdi::Current();
  if (!g || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto o = std::make_shared<ImageListObj>();
  o->cx = cx;
  o->cy = cy;
  o->flags = flags;
  return ToHandle<HIMAGELIST>(g->Add(std::move(o)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!Il(list)) return FALSE;
  return G().Remove(list) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListObj* il = Il(list);
  return il ? int(il->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  ImageListObj* il = Il(list);
  if (!il) return FALSE;
  ImageListObj::Image blank;
  // Growing the list adds fully transparent images, and shrinking it cuts images from the end.
  blank.px.assign(size_t(il->cx) * il->cy, 0);
  il->images.resize(count, blank);
  il->DropInfo();
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageListObj* il = Il(list);
  if (!il || !cx || !cy) return FALSE;
  *cx = il->cx;
  *cy = il->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
  ImageListObj* il = Il(list);
  if (!il || cx <= 0 || cy <= 0) return FALSE;
  il->cx = cx;
  il->cy = cy;
  // The stored arrays have the old row length and would be misread with the new one.
  il->images.clear();  // changing the size removes all images
  il->DropInfo();
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageListObj* il = Il(list);
  if (!il) return -1;
  int mw = 0, mh = 0;
  bool ma = false;
  std::vector<uint32_t> m;
  if (mask) m = BitmapPixels(mask, &mw, &mh, &ma);
  // A non-black mask pixel means transparent. Pixels outside a smaller mask, or with no mask at
  // all, stay opaque.
  return AddStrip(*il, image, [&](int x, int y, uint32_t) {
    return !m.empty() && x < mw && y < mh && (m[size_t(y) * mw + x] & 0xFFFFFF);
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_color) {
  ImageListObj* il = Il(list);
  if (!il) return -1;
  uint32_t key;
  // CLR_DEFAULT takes the top-left pixel of the bitmap as the transparent colour.
  if (mask_color == CLR_DEFAULT) {
    int w = 0, h = 0;
    bool a = false;
    std::vector<uint32_t> px = BitmapPixels(image, &w, &h, &a);
    if (px.empty()) return -1;
    key = px[0] & 0xFFFFFF;
  } else {
    key = Px(mask_color);
  }
  UINT saved = il->flags;
  // AddStrip asks the callback just for lists with ILC_MASK, so the flag must be on before the
  // call or the key colour would be stored as opaque.
  il->flags |= ILC_MASK;
  int r = AddStrip(*il, image,
                   [&](int, int, uint32_t p) { return (p & 0xFFFFFF) == key; });
  il->flags = saved | ILC_MASK;
  return r;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  ImageListObj* il = Il(list);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!il || !IconPixels(icon, &w, &h, &px, nullptr)) return -1;
  // An index of -1 appends; other values must name an existing image.
  if (index >= int(il->images.size()) || index < -1) return -1;
  // Resampled through a temporary icon at the list's size.
  HICON sized =
      static_cast<HICON>(CopyImage(icon, IMAGE_ICON, il->cx, il->cy, 0));
  ImageListObj::Image img;
  IconPixels(sized, nullptr, nullptr, &img.px, nullptr);
  DestroyIcon(sized);
  il->DropInfo();
  if (index == -1) {
    il->images.push_back(std::move(img));
    return int(il->images.size()) - 1;
  }
  il->images[size_t(index)] = std::move(img);
  return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image,
                       HBITMAP mask) {
  ImageListObj* il = Il(list);
  if (!il || index < 0 || index >= int(il->images.size())) return FALSE;
  size_t before = il->images.size();
  // The new strip is appended first, then its first image is moved into place and the tail cut
  // off. With 5 images and a strip of 3, the list grows to 8, image 5 moves to the index and the
  // size returns to 5.
  if (ImageList_Add(list, image, mask) < 0) return FALSE;
  il->images[size_t(index)] = std::move(il->images[before]);
  il->images.resize(before);
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  ImageListObj* il = Il(list);
  if (!il) return FALSE;
  il->DropInfo();
  if (index == -1) {
    il->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= int(il->images.size())) return FALSE;
  // Later images move down by one, so indexes held by callers shift.
  il->images.erase(il->images.begin() + index);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  ImageListObj* il = Il(list);
  if (!il) return CLR_NONE;
  COLORREF old = il->bk;
  il->bk = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  ImageListObj* il = Il(list);
  return il ? il->bk : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay) {
  ImageListObj* il = Il(list);
  // An image of -1 is allowed and clears the slot.
  if (!il || overlay < 1 || overlay > 15 || image < -1 ||
      image >= int(il->images.size()))
    return FALSE;
  il->overlays[overlay] = image;
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx,
                      int dy, COLORREF bk, COLORREF fg, UINT style) {
  ImageListObj* il = Il(list);
  if (!il || !GetDc(dc) || index < 0 || index >= int(il->images.size()))
    return FALSE;
  // Zero or negative extents mean the full image, and larger ones are cut to the image size;
  // nothing is stretched.
  int w = dx > 0 ? std::min(dx, il->cx) : il->cx;
  int h = dy > 0 ? std::min(dy, il->cy) : il->cy;
  std::vector<uint32_t> px(size_t(w) * h);
  const std::vector<uint32_t>& src = il->images[size_t(index)].px;
  // Copied row by row because the cropped copy has rows of w pixels and the stored image has rows
  // of cx.
  for (int yy = 0; yy < h; ++yy)
    std::memcpy(&px[size_t(yy) * w], &src[size_t(yy) * il->cx], size_t(w) * 4);
  if (bk == CLR_DEFAULT) bk = il->bk;
  if (style & ILD_MASK) {
    // Opaque pixels turn black and transparent ones white, split at alpha 128. The result has full
    // alpha, so the whole rectangle is painted.
    for (uint32_t& p : px) p = (p >> 24) >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
  } else if (style & ILD_DISABLED_QS) {
    // Embossed: dark pixels in the shadow colour with a highlight below
    // right; everything else is left out.
    std::vector<uint32_t> out(px.size(), 0);
    uint32_t hi = Px(ClassicSysColor(COLOR_BTNHIGHLIGHT)) | 0xFF000000;
    uint32_t sh = Px(ClassicSysColor(COLOR_BTNSHADOW)) | 0xFF000000;
    auto dark = [&](int xx, int yy) {
      uint32_t p = px[size_t(yy) * w + xx];
      if ((p >> 24) < 128) return false;
      // The weights add up to 100, so the limit 19200 is a brightness of 192: grey 191 gives 19100
      // and is dark, grey 192 is not.
      int lum = int((p >> 16) & 0xFF) * 30 + int((p >> 8) & 0xFF) * 59 +
                int(p & 0xFF) * 11;
      return lum < 19200;
    };
    // Highlights are laid down before shadows, so where both fall on one pixel the shadow wins.
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        if (dark(xx, yy) && xx + 1 < w && yy + 1 < h)
          out[size_t(yy + 1) * w + xx + 1] = hi;
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        if (dark(xx, yy)) out[size_t(yy) * w + xx] = sh;
    px = std::move(out);
  } else {
    bool blend = style & (ILD_BLEND25 | ILD_BLEND50);
    // For a channel of 200 and a blend colour of 100, ILD_BLEND25 gives (200 * 3 + 100) / 4 = 175
    // and ILD_BLEND50 gives 150. If both are set, the 50 percent blend applies.
    int weight = (style & ILD_BLEND50) ? 2 : 1;  // quarters of the blend
    COLORREF blend_color =
        fg == CLR_DEFAULT ? ClassicSysColor(COLOR_HIGHLIGHT) : fg;
    if (blend && blend_color != CLR_NONE) {
      uint32_t f = Px(blend_color);
      for (uint32_t& p : px) {
        if ((p >> 24) == 0) continue;
        uint32_t v = p & 0xFF000000;
        for (int k = 0; k < 3; ++k) {
          uint32_t a = (p >> (8 * k)) & 0xFF, b = (f >> (8 * k)) & 0xFF;
          v |= ((a * uint32_t(4 - weight) + b * uint32_t(weight)) / 4)
               << (8 * k);
        }
        p = v;
      }
    }
    bool transparent = (style & ILD_TRANSPARENT) || bk == CLR_NONE;
    // Pixels are composed over the background colour here and become opaque, so the draw below
    // replaces the whole rectangle unless the next step lowers the alpha.
    if (!transparent) {
      uint32_t b = Px(bk);
      for (uint32_t& p : px) {
        uint32_t a = p >> 24;
        if (a == 255) continue;
        uint32_t v = 0xFF000000;
        for (int k = 0; k < 3; ++k) {
          uint32_t s = (p >> (8 * k)) & 0xFF, d = (b >> (8 * k)) & 0xFF;
          // Adding 127 rounds to nearest: 200 over 100 at alpha 128 gives (25600 + 12700 + 127) /
          // 255 = 150.
          v |= ((s * a + d * (255 - a) + 127) / 255) << (8 * k);
        }
        p = v;
      }
    }
    // Alpha is scaled instead of colour: 255 becomes 191 at 25 percent and 127 at 50. This runs
    // after the background step, so filled-in background pixels fade too.
    if (blend && blend_color == CLR_NONE) {
      // No blend colour: the image is blended with what the DC shows.
      for (uint32_t& p : px)
        p = (p & 0xFFFFFF) | (((p >> 24) * uint32_t(4 - weight) / 4) << 24);
    }
  }
  DrawPixelsBlended(dc, x, y, w, h, px.data(), w, h);
  UINT overlay = (style & ILD_OVERLAYMASK) >> 8;
  // The slot's index is tested again because the list may have shrunk since it was set.
  if (overlay >= 1 && overlay <= 15 && il->overlays[overlay] >= 0 &&
      il->overlays[overlay] < int(il->images.size())) {
    const auto& o = il->images[size_t(il->overlays[overlay])].px;
    std::vector<uint32_t> op(size_t(w) * h);
    // The overlay is cropped like the image but drawn from its stored pixels, without the
    // blending, background or disabled look applied above.
    for (int yy = 0; yy < h; ++yy)
      std::memcpy(&op[size_t(yy) * w], &o[size_t(yy) * il->cx], size_t(w) * 4);
    DrawPixelsBlended(dc, x, y, w, h, op.data(), w, h);
  }
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y,
                    UINT style) {
  // Zero extents select the full size, and the two defaults select the list's own background and
  // the highlight blend colour.
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT,
                          style);
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  ImageListObj* il = Il(list);
  if (!il || index < 0 || index >= int(il->images.size())) return nullptr;
  return CreateIconFromPixels(
      il->cx, il->cy, il->images[size_t(index)].px.data(), POINT{}, true);
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
  ImageListObj* il = Il(list);
  if (!il || !info || index < 0 || index >= int(il->images.size()))
    return FALSE;
  // Built once and then shared by later calls. The list keeps ownership, so the handles last until
  // the images change or the list goes away.
  if (!il->info_image) {
    // The list's images as one strip and its mask (1 = transparent).
    int n = int(il->images.size());
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = il->cx * n;
    // The negative height makes the section top-down, so row y of an image is row y of the strip.
    bi.bmiHeader.biHeight = -il->cy;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    il->info_image =
        CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    il->info_mask = CreateBitmap(il->cx * n, il->cy, 1, 1, nullptr);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, il->info_mask);
    auto* out = static_cast<uint32_t*>(bits);
    for (int i = 0; i < n; ++i)
      for (int y = 0; y < il->cy; ++y)
        for (int x = 0; x < il->cx; ++x) {
          uint32_t p = il->images[size_t(i)].px[size_t(y) * il->cx + x];
          // A strip row is cx * n pixels long: with cx 16, pixel 5 of image 2 lands in column 37.
          out[size_t(y) * il->cx * n + i * il->cx + x] = p;
          if ((p >> 24) == 0)
            SetPixel(mdc, i * il->cx + x, y, RGB(255, 255, 255));
        }
    // The mask has to leave the DC before the DC is deleted.
    SelectObject(mdc, old);
    DeleteDC(mdc);
  }
  info->hbmImage = il->info_image;
  info->hbmMask = il->info_mask;
  info->rcImage = RECT{index * il->cx, 0, (index + 1) * il->cx, il->cy};
  return TRUE;
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
  ImageListObj* il = Il(list);
  Gdi* g = Gdi::Current();
  if (!il || !g) return nullptr;
  // The copy constructor duplicates the pixels, so later changes to one list do not show in the
  // other.
  return ToHandle<HIMAGELIST>(g->Add(std::make_shared<ImageListObj>(*il)));
}

}  // namespace qs
