/*
 * Implements a bitmap and an icon that each own a GDI handle, and a picture that owns one graphic
 * of any class. Resizing, changing depth, assigning and loading a bitmap prepare the new handle
 * first and then pass it to Replace, which drops the canvas DC and the mask before it deletes the
 * old one. Both of those are caches, built again on demand. News of a change travels outward, from
 * the canvas to its bitmap and through OnChange to the picture holding it and the picture's own
 * listener.
 */
#include "platform/framework/Bitmap.h"

#include <algorithm>
#include <vector>

#include "platform/framework/BmpFormats.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/gdi/ImageFile.h"
#include "platform/gdi/WinGdi.h"

namespace qs {
namespace {

// A memory DC with `bitmap` selected, for copying pixels between bitmaps.
class MemoryDc {
 public:
  explicit MemoryDc(HBITMAP bitmap)
      : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, bitmap)) {}
  // The DC's first bitmap goes back in before the DC is deleted, so the caller's bitmap is no
  // longer selected anywhere by this object and can be deleted or selected elsewhere.
  ~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  // Must stay declared before old_, whose initialiser selects into this DC.
  HDC dc_;
  HGDIOBJ old_;
};

// Formats without a case of their own count as 24 bits. Make handles pfDevice before it asks here.
int BitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf32bit:
      return 32;
    default:
      return 24;
  }
}

TPixelFormat FormatOfBits(int bits) {
  switch (bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 32:
      return pf32bit;
    default:
      return pf24bit;
  }
}

// The palette of new 8-bit bitmaps: the sixteen classic colours, a 6 x 6 x 6
// colour cube and a ramp of greys, so pure and mixed colours survive.
void HalftonePalette(RGBQUAD* p) {
  static constexpr BYTE kClassic[16][3] = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
      {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  int n = 0;
  // RGBQUAD stores blue first, hence the reversed indices.
  for (auto& c : kClassic) p[n++] = RGBQUAD{c[2], c[1], c[0], 0};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p[n++] = RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0};
  // 16 classic colours and 216 cube entries leave 24 slots. The greys run from 256 / 25 = 10 to 24
  // * 256 / 25 = 245, leaving out black and white, which the table already holds.
  for (int i = 1; n < 256; ++i) {
    BYTE v = BYTE(i * 256 / 25);
    p[n++] = RGBQUAD{v, v, v, 0};
  }
}

}  // namespace

// ----------------------------------------------------------------- TGraphic

void TGraphic::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Changed();
}

// Sets the modified flag before calling the listener, so a handler that reads it sees the new
// state.
void TGraphic::Changed() {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& path) {
  TFileStream file(path, fmCreate);
  SaveToStream(file);
}

// ------------------------------------------------------------------ TBitmap

// A canvas over a memory DC holding the bitmap, made when first drawn on.
class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }

  // Lets go of the bitmap without destroying the canvas object. The canvas gives up its handle
  // while the DC still exists, and the old bitmap is selected back because GDI does not delete a
  // bitmap that is selected into a DC. Does nothing when no DC was made.
  void FreeContext() {
    if (!dc_) return;
    HDC dc = dc_;
    SetHandle(nullptr);
    SelectObject(dc, old_bitmap_);
    DeleteDC(dc);
    dc_ = nullptr;
  }

 protected:
  void CreateHandle() override {
    // Drawing on an empty bitmap makes it 1 x 1, so the DC has something to hold. This comes
    // before the DC is created because SetSize ends in Replace, which would free that DC again.
    if (!bitmap_->handle_) bitmap_->SetSize(1, 1);
    dc_ = CreateCompatibleDC(nullptr);
    old_bitmap_ = SelectObject(dc_, bitmap_->handle_);
    SetHandle(dc_);
  }
  void Changing() override {
    // The mask describes the pixels as they were, so it goes before they are drawn over.
    bitmap_->FreeMask();
    TCanvas::Changing();
  }
  void Changed() override {
    TCanvas::Changed();
    bitmap_->Changed();
  }

 private:
  TBitmap* bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first, since its DC may still have handle_ selected, which would block the
  // DeleteObject below.
  canvas_.reset();
  FreeMask();
  if (handle_) DeleteObject(handle_);
}

void TBitmap::PublishProperties(TPublished<TBitmap>& p) {
  p.Ordinal("Height", &TBitmap::Height, &TBitmap::SetHeight);
  p.Enumeration("PixelFormat", kPixelFormatNames, &TBitmap::PixelFormat,
                &TBitmap::SetPixelFormat);
  p.Boolean("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent);
  p.Ordinal("TransparentColor", &TBitmap::TransparentColor,
            &TBitmap::SetTransparentColor);
  p.Ordinal("Width", &TBitmap::Width, &TBitmap::SetWidth);
}

// Pointers handed out by Canvas() stay usable: just the DC goes, and CreateHandle makes another
// for the current bitmap.
void TBitmap::FreeContext() {
  if (canvas_) static_cast<TBitmapCanvas*>(canvas_.get())->FreeContext();
}

void TBitmap::FreeMask() {
  if (mask_) DeleteObject(mask_);
  mask_ = nullptr;
}

void TBitmap::Changed() {
  FreeMask();
  TGraphic::Changed();
}

// Returns a white bitmap that the caller owns, or null when either side is zero or negative; a
// failed allocation throws. It leaves this object's own handle alone, so callers can fail here
// without losing the current image.
HBITMAP TBitmap::Make(int width, int height, TPixelFormat format) const {
  if (width <= 0 || height <= 0) return nullptr;
  HBITMAP bitmap;
  if (format == pfDevice) {
    // A device bitmap has no pixel memory to point at, which is why ScanLine converts it first.
    bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  } else {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;  // stored bottom-up, as BMP files are
    bi.bmiHeader.biBitCount = WORD(BitsOf(format));
    UINT usage = DIB_RGB_COLORS;
    if (format == pf1bit) {
      // Entry 0 stays black from the zeroed structure; entry 1 becomes white.
      bi.bmiHeader.biClrUsed = 2;
      bi.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (format == pf4bit) {
      usage = DIB_PAL_COLORS;  // the layer's sixteen classic colours
    } else if (format == pf8bit) {
      bi.bmiHeader.biClrUsed = 256;
      HalftonePalette(bi.bmiColors);
    }
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, usage, &bits, nullptr, 0);
  }
  if (!bitmap)
    throw EOutOfResources("Out of system resources: a " +
                          std::to_string(width) + " x " +
                          std::to_string(height) + " bitmap");
  MemoryDc dc(bitmap);
  PatBlt(dc.dc(), 0, 0, width, height, WHITENESS);
  return bitmap;
}

// Takes ownership of the bitmap and reads the size from it. It must not be passed the current
// handle_, which it deletes; SetHandle tests for that case.
void TBitmap::Replace(HBITMAP bitmap, TPixelFormat format) {
  FreeContext();
  FreeMask();
  if (handle_) DeleteObject(handle_);
  handle_ = bitmap;
  pixel_format_ = format;
  BITMAP bm;
  if (bitmap && GetObjectW(bitmap, sizeof bm, &bm)) {
    width_ = bm.bmWidth;
    height_ = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  } else {
    width_ = height_ = 0;
  }
  Changed();
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  HBITMAP fresh = Make(width, height, pixel_format_);
  // The part common to both sizes is copied and the area gained stays white from Make. The block
  // ends both DCs before Replace deletes the old handle.
  if (fresh && handle_) {
    MemoryDc to(fresh), from(handle_);
    BitBlt(to.dc(), 0, 0, std::min(width, width_), std::min(height, height_),
           from.dc(), 0, 0, SRCCOPY);
  }
  // A zero side gives no bitmap at all, and both sizes become 0: SetSize(10, 0) leaves 0 x 0, not
  // 10 x 0.
  if (!fresh) {
    Replace(nullptr, pixel_format_);
    return;
  }
  Replace(fresh, pixel_format_);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  // The drawing layer keeps no 16-bit sections: those depths hold 24 bits.
  if (format == pf15bit || format == pf16bit || format == pfCustom)
    format = pf24bit;
  if (format == pixel_format_) return;
  // With no bitmap yet, the format is just remembered for the next Make, and no change is
  // reported.
  if (!handle_) {
    pixel_format_ = format;
    return;
  }
  HBITMAP fresh = Make(width_, height_, format);
  {
    // The inner block closes both DCs before Replace deletes the bitmap selected in one of them.
    MemoryDc to(fresh), from(handle_);
    BitBlt(to.dc(), 0, 0, width_, height_, from.dc(), 0, 0, SRCCOPY);
  }
  Replace(fresh, format);
}

// Takes ownership of the bitmap. GetObjectW fills a whole DIBSECTION for sections alone, so its
// return value tells them from device bitmaps, which become pf1bit at one bit per pixel and
// pfDevice otherwise.
void TBitmap::SetHandle(HBITMAP bitmap) {
  if (bitmap == handle_) return;
  TPixelFormat format = pfDevice;
  DIBSECTION ds;
  BITMAP bm;
  if (bitmap && GetObjectW(bitmap, sizeof ds, &ds) == int(sizeof ds))
    format = FormatOfBits(ds.dsBmih.biBitCount);
  else if (bitmap && GetObjectW(bitmap, sizeof bm, &bm) && bm.bmBitsPixel == 1)
    format = pf1bit;
  Replace(bitmap, format);
}

// Hands the bitmap to the caller, who must delete it. The DC and mask go first so that nothing
// here still uses it; the format is kept and OnChange is not called.
HBITMAP TBitmap::ReleaseHandle() {
  FreeContext();
  FreeMask();
  HBITMAP h = handle_;
  handle_ = nullptr;
  width_ = height_ = 0;
  return h;
}

void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    Replace(nullptr, pfDevice);
    return;
  }
  auto* b = dynamic_cast<TBitmap*>(source);
  if (!b) {
    TGraphic::Assign(source);
    return;
  }
  if (b == this) return;
  // The copy is made before any field changes, so an exception from Make leaves this bitmap as it
  // was.
  HBITMAP copy =
      b->handle_ ? Make(b->width_, b->height_, b->pixel_format_) : nullptr;
  if (copy) {
    MemoryDc to(copy), from(b->handle_);
    BitBlt(to.dc(), 0, 0, b->width_, b->height_, from.dc(), 0, 0, SRCCOPY);
  }
  transparent_color_ = b->transparent_color_;
  transparent_mode_ = b->transparent_mode_;
  // Replace already reports a change, so a listener hears a second one when the Transparent flag
  // differs too.
  bool transparent = b->Transparent();
  Replace(copy, b->pixel_format_);
  SetTransparent(transparent);
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

// Gives the address of row y, counted from the top, inside the bitmap's own memory. It is valid
// until the handle is replaced, for example by a change of size or format.
void* TBitmap::ScanLine(int y) {
  if (!handle_ || y < 0 || y >= height_)
    throw EInvalidGraphicOperation("Scan line index out of range");
  if (pixel_format_ == pfDevice) SetPixelFormat(pf32bit);
  DIBSECTION ds;
  if (GetObjectW(handle_, sizeof ds, &ds) != int(sizeof ds) || !ds.dsBm.bmBits)
    throw EInvalidGraphicOperation("Scan line index out of range");
  // GDI may still hold batched drawing, which has to reach the memory before the caller reads it.
  GdiFlush();
  FreeMask();  // the caller may change pixels
  bool top_down = ds.dsBmih.biHeight < 0;
  // Bottom-up sections store the last row first: with a height of 10, y = 0 is stored row 9.
  int row = top_down ? y : height_ - 1 - y;
  return static_cast<uint8_t*>(ds.dsBm.bmBits) +
         ptrdiff_t(row) * ds.dsBm.bmWidthBytes;
}

// Without a fixed colour, the bottom-left pixel decides, so the answer can change as the image is
// drawn on. An empty bitmap gives clDefault.
TColor TBitmap::TransparentColor() {
  if (transparent_mode_ == tmFixed && transparent_color_ != clDefault)
    return transparent_color_;
  if (!handle_) return clDefault;
  MemoryDc dc(handle_);
  return TColor(GetPixel(dc.dc(), 0, height_ - 1)) & 0xFFFFFF;
}

void TBitmap::SetTransparentColor(TColor color) {
  if (color == transparent_color_ && transparent_mode_ == tmFixed) return;
  transparent_color_ = color;
  transparent_mode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparent_mode_) return;
  if (mode == tmAuto) {
    SetTransparentColor(clDefault);
  } else {
    // Fixes the colour that is in effect now, so later drawing no longer moves it. On an empty
    // bitmap that colour is clDefault, and the mode stays tmAuto.
    SetTransparentColor(TransparentColor());
  }
}

// Built on first use and kept until FreeMask. The bitmap owns it, so callers must not delete it. A
// set bit marks a transparent pixel.
HBITMAP TBitmap::MaskHandle() {
  if (!mask_ && handle_) {
    mask_ = CreateBitmap(width_, height_, 1, 1, nullptr);
    MemoryDc to(mask_), from(handle_);
    // Copying colour to monochrome gives 1 where a pixel has the
    // background colour.
    SetBkColor(from.dc(), ColorToRGB(TransparentColor()));
    BitBlt(to.dc(), 0, 0, width_, height_, from.dc(), 0, 0, SRCCOPY);
  }
  return mask_;
}

void TBitmap::Draw(TCanvas& canvas, const RECT& rect) {
  if (!handle_) return;
  HDC dest = canvas.Handle();
  MemoryDc from(handle_);
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (Transparent()) {
    TransparentBlt(dest, rect.left, rect.top, w, h, from.dc(), 0, 0, width_,
                   height_, UINT(ColorToRGB(TransparentColor())));
  } else {
    // The old stretch mode is put back because the DC belongs to the canvas. CopyMode applies to
    // this branch alone.
    int old_mode = SetStretchBltMode(dest, COLORONCOLOR);
    StretchBlt(dest, rect.left, rect.top, w, h, from.dc(), 0, 0, width_,
               height_, canvas.CopyMode());
    SetStretchBltMode(dest, old_mode);
  }
}

void TBitmap::LoadFromStream(TStream& stream) {
  // The image is taken to fill the stream from its current position to the end, so whatever
  // follows it is consumed too.
  int64_t size = stream.Size() - stream.Position();
  if (size <= 0) throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  // Depths and encodings the drawing layer does not read are converted first.
  std::vector<uint8_t> plain = NormalizeBmp(bytes);
  // An empty result from NormalizeBmp means the original bytes are used. The current image is
  // replaced only after LoadBmp succeeds, so a bad file leaves it in place.
  HBITMAP bitmap = LoadBmp(plain.empty() ? std::span<const uint8_t>(bytes)
                                         : std::span<const uint8_t>(plain));
  if (!bitmap) throw EInvalidGraphic("Bitmap image is not valid");
  SetHandle(bitmap);
}

void TBitmap::SaveToStream(TStream& stream) {
  std::vector<uint8_t> bytes =
      handle_ ? SaveBmp(handle_) : std::vector<uint8_t>{};
  stream.WriteBuffer(bytes);
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, std::string_view name) {
  // A string_view need not end in a null character, so the name is copied to a string first.
  HBITMAP bitmap = LoadBitmapA(instance, std::string(name).c_str());
  if (!bitmap)
    throw EResNotFound("Resource " + std::string(name) + " not found");
  SetHandle(bitmap);
}

// -------------------------------------------------------------------- TIcon

TIcon::TIcon() = default;

TIcon::~TIcon() {
  if (handle_) DestroyIcon(handle_);
}

void TIcon::Assign(TPersistent* source) {
  if (auto* icon = dynamic_cast<TIcon*>(source)) {
    // CopyIcon gives this object a handle of its own; sharing one would have both destructors
    // destroy it.
    SetHandle(icon->handle_ ? CopyIcon(icon->handle_) : nullptr);
    width_ = icon->width_;
    height_ = icon->height_;
    return;
  }
  TGraphic::Assign(source);
}

// Takes ownership of the icon and destroys the previous one. The size comes from the colour
// bitmap.
void TIcon::SetHandle(HICON icon) {
  if (icon == handle_) return;
  if (handle_) DestroyIcon(handle_);
  handle_ = icon;
  ICONINFO info{};
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm;
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm)) {
      width_ = bm.bmWidth;
      height_ = bm.bmHeight;
    }
    // GetIconInfo creates these two bitmaps for the caller, so they would leak without the
    // deletes.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  Changed();
}

HICON TIcon::ReleaseHandle() {
  HICON h = handle_;
  handle_ = nullptr;
  return h;
}

void TIcon::LoadFromStream(TStream&) {
  throw EInvalidGraphicOperation("Icons cannot be read from a stream");
}

void TIcon::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Icons cannot be written to a stream");
}

void TIcon::Draw(TCanvas& canvas, const RECT& rect) {
  if (!handle_) return;
  DrawIconEx(canvas.Handle(), rect.left, rect.top, handle_,
             rect.right - rect.left, rect.bottom - rect.top, 0, nullptr,
             DI_NORMAL);
}

// ----------------------------------------------------------------- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Owns the graphic from here on and destroys the previous one. The graphic's OnChange is
// overwritten with a lambda that captures this picture, so a graphic must not outlive the picture
// it is held by. Changed runs for null as well.
void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(TGraphic* graphic) {
  if (!graphic) {
    Take(nullptr);
    return;
  }
  // The copy has the source's runtime class, and the caller keeps the source. Copying before Take
  // also makes it possible to pass the graphic this picture already holds.
  std::unique_ptr<TGraphic> copy(
      static_cast<TGraphic*>(CreateInstance(graphic->ClassType(), nullptr)));
  copy->Assign(graphic);
  Take(std::move(copy));
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

// Never returns null: if the picture is empty or holds another class, that content is discarded
// for an empty bitmap and a change is reported. Icon() does the same the other way round, so
// calling either can lose an image.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(graphic_.get()))
    Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(graphic_.get())) Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& path) {
  auto bitmap = std::make_unique<TBitmap>();
  // Loads into a separate bitmap first, so an exception leaves the current graphic untouched.
  bitmap->LoadFromFile(path);
  Take(std::move(bitmap));
}

void TPicture::SaveToFile(const std::string& path) {
  // An empty picture writes nothing and creates no file.
  if (graphic_) graphic_->SaveToFile(path);
}

}  // namespace qs
