// Image lists: TCustomImageList and TImageList over the drawing layer's image
// lists, with change links that tell their users of every change.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"

namespace qs {

class TCanvas;
class TBitmap;
class TIcon;
class TCustomImageList;

// A user's hook into an image list: OnChange(Sender) after each change.
// Unregisters itself when it goes first; Sender turns null when the list
// goes first.
class TChangeLink : public TObject {
 public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TCustomImageList* Sender() const { return sender_; }
  void SetSender(TCustomImageList* sender) { sender_ = sender; }
  virtual void Change();
  TNotifyEvent OnChange;

 private:
  TCustomImageList* sender_ = nullptr;
};

enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
inline constexpr std::string_view kDrawingStyleNames[] = {
    "dsFocus", "dsSelected", "dsNormal", "dsTransparent"};
enum TImageType : uint8_t { itImage, itMask };
inline constexpr std::string_view kImageTypeNames[] = {"itImage", "itMask"};

class TCustomImageList : public TComponent {
  QS_CLASS(TCustomImageList, TComponent)

 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  // The list's handle, made on first use (32-bit images with masks).
  HIMAGELIST Handle();
  // Takes `list` (freed with the image list unless ShareImages).
  void SetHandle(HIMAGELIST list);
  bool HandleAllocated() const { return handle_ != nullptr; }
  bool ShareImages() const { return share_images_; }
  void SetShareImages(bool share) { share_images_ = share; }

  int Width() const { return width_; }
  void SetWidth(int width);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Count();
  // clNone: no background; clDefault: the list's own.
  TColor BkColor() const { return bk_color_; }
  void SetBkColor(TColor color);
  TColor BlendColor() const { return blend_color_; }
  void SetBlendColor(TColor color) { blend_color_ = color; }
  TDrawingStyle DrawingStyle() const { return drawing_style_; }
  void SetDrawingStyle(TDrawingStyle style) { drawing_style_ = style; }
  TImageType ImageType() const { return image_type_; }
  void SetImageType(TImageType type) { image_type_ = type; }
  bool Masked() const { return masked_; }

  // Index of the first image added, or -1. A bitmap wider than Width adds
  // one image per Width pixels.
  int Add(TBitmap* image, TBitmap* mask);
  // Pixels of `mask_color` become transparent; clDefault takes each image's
  // top-left pixel.
  int AddMasked(TBitmap* image, TColor mask_color);
  int AddIcon(TIcon* icon);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void Delete(int index);
  void Clear();
  // The strip of named bitmap `name` (null instance: the platform's own)
  // cut into images `width` wide, with `mask_color` transparent. False when
  // there is no such bitmap.
  bool GetInstRes(HINSTANCE instance, std::string_view name, int width,
                  TColor mask_color);
  // Image `index` drawn into `image` (made Width x Height).
  void GetBitmap(int index, TBitmap* image);

  // Draws with DrawingStyle and ImageType; disabled images in the
  // framework's embossed grey.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  void Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style,
            TImageType type, bool enabled = true);

  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

  TNotifyEvent OnChange;

 protected:
  // Tells the links and OnChange (outside update brackets).
  virtual void Change();

 private:
  void FreeHandle();
  void Recreate();

  HIMAGELIST handle_ = nullptr;
  bool share_images_ = false;
  int width_ = 16;
  int height_ = 16;
  bool masked_ = true;
  TColor bk_color_ = clNone;
  TColor blend_color_ = clNone;
  TDrawingStyle drawing_style_ = dsNormal;
  TImageType image_type_ = itImage;
  int update_count_ = 0;
  std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
  QS_CLASS(TImageList, TCustomImageList)

 public:
  using TCustomImageList::TCustomImageList;

 private:
  static void PublishProperties(TPublished<TImageList>& p);
};

// The colour an image-list call takes: CLR_NONE for clNone, CLR_DEFAULT for
// clDefault, the RGB value otherwise.
COLORREF GetRGBColor(TColor color);

// Moves a component's watch from the image list `watched` to `images`: the
// change link and the free notification of `watcher` leave the old list and
// go to the new one, which `watched` then holds. False, with nothing done,
// when `images` is already the one watched.
bool WatchImageList(TComponent* watcher, TCustomImageList*& watched,
                    TChangeLink& link, TCustomImageList* images);

}  // namespace qs
