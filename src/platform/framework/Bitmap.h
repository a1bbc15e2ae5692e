// Pictures: the abstract TGraphic, TBitmap (a device bitmap or a DIB section
// of a chosen depth, with its canvas and transparency), TIcon and TPicture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Graphics.h"

namespace qs {

class TStream;

class TGraphic : public TPersistent {
  QS_CLASS(TGraphic, TPersistent)

 public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool transparent);
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  // Draws the whole graphic into `rect` of `canvas`.
  virtual void Draw(TCanvas& canvas, const RECT& rect) = 0;
  virtual void Changed();

 private:
  bool transparent_ = false;
  bool modified_ = false;
};

enum TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};
inline constexpr std::string_view kPixelFormatNames[] = {
    "pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
    "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
enum TTransparentMode : uint8_t { tmAuto, tmFixed };

class TBitmap : public TGraphic {
  QS_CLASS(TBitmap, TGraphic)

 public:
  TBitmap();
  ~TBitmap() override;

  // Copies size, pixel format and pixels (and transparency) of a bitmap.
  void Assign(TPersistent* source) override;

  bool Empty() const override { return !handle_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  // Keeps the pixels that fit; new area is white.
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return pixel_format_; }
  // Converts the pixels to the new depth.
  void SetPixelFormat(TPixelFormat format);
  bool Monochrome() const { return pixel_format_ == pf1bit; }

  // The bitmap handle, owned by the bitmap (null while empty).
  HBITMAP Handle() const { return handle_; }
  // Adopts `bitmap` (the TBitmap frees it); its depth sets PixelFormat.
  void SetHandle(HBITMAP bitmap);
  // Gives the handle away: the bitmap is empty afterwards.
  HBITMAP ReleaseHandle();

  TCanvas* Canvas();

  // Row `y` of the pixels, row 0 at the top whatever the storage order. A
  // device bitmap becomes a 32-bit DIB section first.
  void* ScanLine(int y);

  // The colour left out when drawn transparently: with tmAuto the bottom-left
  // pixel's, with tmFixed the one set.
  TColor TransparentColor();
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode mode);
  // A monochrome mask: 1 where the pixel is TransparentColor. Owned by the
  // bitmap and rebuilt after changes.
  HBITMAP MaskHandle();

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // A named bitmap of `instance` (null: the platform's own). EResNotFound
  // when there is none.
  void LoadFromResourceName(HINSTANCE instance, std::string_view name);

 protected:
  void Draw(TCanvas& canvas, const RECT& rect) override;
  void Changed() override;

 private:
  class TBitmapCanvas;
  static void PublishProperties(TPublished<TBitmap>& p);
  // Replaces the pixels with `bitmap` of the given format (frees the old).
  void Replace(HBITMAP bitmap, TPixelFormat format);
  HBITMAP Make(int width, int height, TPixelFormat format) const;
  void FreeContext();
  void FreeMask();

  HBITMAP handle_ = nullptr;
  HBITMAP mask_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  TPixelFormat pixel_format_ = pfDevice;
  TColor transparent_color_ = clDefault;
  TTransparentMode transparent_mode_ = tmAuto;
  std::unique_ptr<TCanvas> canvas_;
};

class TIcon : public TGraphic {
  QS_CLASS(TIcon, TGraphic)

 public:
  TIcon();
  ~TIcon() override;

  void Assign(TPersistent* source) override;
  bool Empty() const override { return !handle_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { width_ = width; }
  void SetHeight(int height) override { height_ = height; }

  HICON Handle() const { return handle_; }
  // Adopts `icon` (the TIcon destroys it; shared icons ignore that).
  void SetHandle(HICON icon);
  HICON ReleaseHandle();

  // Icons are not read from or written to streams here.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

 protected:
  void Draw(TCanvas& canvas, const RECT& rect) override;

 private:
  HICON handle_ = nullptr;
  int width_ = 32;
  int height_ = 32;
};

// Holds one graphic of any class.
class TPicture : public TPersistent {
  QS_CLASS(TPicture, TPersistent)

 public:
  TPicture();
  ~TPicture() override;

  // From a picture, a graphic (copied) or null (cleared).
  void Assign(TPersistent* source) override;

  TGraphic* Graphic() const { return graphic_.get(); }
  // Keeps a copy of `graphic` (null clears).
  void SetGraphic(TGraphic* graphic);
  // The graphic as a bitmap, replacing any other kind with an empty bitmap.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* bitmap) { SetGraphic(bitmap); }
  TIcon* Icon();
  void SetIcon(TIcon* icon) { SetGraphic(icon); }
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // A BMP file.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  TNotifyEvent OnChange;

 private:
  void Take(std::unique_ptr<TGraphic> graphic);
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace qs
