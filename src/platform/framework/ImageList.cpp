/*
 * Wraps a native image list that is created on first need and reports its changes to registered
 * links and to OnChange. Adding images goes through Handle, which creates the list, while
 * counting, drawing and deleting use handle_ directly and never create one. Every notification
 * passes through Change, which stays silent inside BeginUpdate/EndUpdate brackets. Links and lists
 * point at each other, so whichever is destroyed first detaches itself from the other.
 */
#include "platform/framework/ImageList.h"

#include <algorithm>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Exceptions.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

COLORREF GetRGBColor(TColor color) {
  if (color == clNone) return CLR_NONE;
  if (color == clDefault) return CLR_DEFAULT;
  return ColorToRGB(color);
}

bool WatchImageList(TComponent* watcher, TCustomImageList*& watched,
                    TChangeLink& link, TCustomImageList* images) {
  // Also covers null to null, so a caller can use the result to decide whether anything needs
  // refreshing.
  if (watched == images) return false;
  if (watched) {
    watched->UnRegisterChanges(&link);
    watched->RemoveFreeNotification(watcher);
  }
  watched = images;
  if (watched) {
    watched->RegisterChanges(&link);
    // The link only loses its sender when the list is destroyed; the free notification is what
    // gives the watcher the chance to drop its own pointer.
    watched->FreeNotification(watcher);
  }
  return true;
}

TChangeLink::~TChangeLink() {
  if (sender_) sender_->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(sender_);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

// Each UnRegisterChanges call removes the last link, so the loop ends, and clears its sender, so a
// link that outlives the list does not call back into it.
TCustomImageList::~TCustomImageList() {
  while (!links_.empty()) UnRegisterChanges(links_.back());
  FreeHandle();
}

void TCustomImageList::FreeHandle() {
  // ShareImages is read at the moment of release, so it has to be set before the handle is
  // replaced or the list destroyed. A shared handle is just forgotten.
  if (handle_ && !share_images_) ImageList_Destroy(handle_);
  handle_ = nullptr;
}

HIMAGELIST TCustomImageList::Handle() {
  if (!handle_) {
    handle_ = ImageList_Create(width_, height_,
                               ILC_COLOR32 | (masked_ ? ILC_MASK : 0), 4, 4);
    if (!handle_) throw EInvalidOperation("Failed to create an image list");
    // SetBkColor only stores the colour while there is no handle, so it is applied here.
    ImageList_SetBkColor(handle_, GetRGBColor(bk_color_));
  }
  return handle_;
}

// The list takes its image size from the new handle. Null keeps the current size, and the next
// call of Handle creates an empty list with it.
void TCustomImageList::SetHandle(HIMAGELIST list) {
  FreeHandle();
  handle_ = list;
  if (list) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    width_ = cx;
    height_ = cy;
  }
  Change();
}

void TCustomImageList::Recreate() {
  // A new size drops the images, as the underlying list does.
  FreeHandle();
  Change();
}

void TCustomImageList::SetWidth(int width) {
  // An unchanged size returns early because Recreate would discard the images.
  if (width <= 0 || width == width_) return;
  width_ = width;
  Recreate();
}

void TCustomImageList::SetHeight(int height) {
  if (height <= 0 || height == height_) return;
  height_ = height;
  Recreate();
}

int TCustomImageList::Count() {
  return handle_ ? ImageList_GetImageCount(handle_) : 0;
}

void TCustomImageList::SetBkColor(TColor color) {
  bk_color_ = color;
  if (handle_) ImageList_SetBkColor(handle_, GetRGBColor(color));
  Change();
}

// With Width 16, a bitmap 48 wide added to a list of two images returns 2 and leaves five. An
// empty bitmap returns -1 without a notification.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image || image->Empty()) return -1;
  int index = ImageList_Add(Handle(), image->Handle(),
                            mask && !mask->Empty() ? mask->Handle() : nullptr);
  Change();
  return index;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor mask_color) {
  if (!image || image->Empty()) return -1;
  int index =
      ImageList_AddMasked(Handle(), image->Handle(), GetRGBColor(mask_color));
  Change();
  return index;
}

int TCustomImageList::AddIcon(TIcon* icon) {
  if (!icon || icon->Empty()) return -1;
  int index = ImageList_AddIcon(Handle(), icon->Handle());
  Change();
  return index;
}

// Does not create a list: with no handle there is no image to replace, so it throws. Links hear of
// it only after success.
void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (!handle_ || !image ||
      !ImageList_Replace(handle_, index, image->Handle(),
                         mask ? mask->Handle() : nullptr))
    throw EInvalidOperation("Failed to replace image");
  Change();
}

void TCustomImageList::Delete(int index) {
  if (!handle_ || index < 0 || index >= Count())
    throw EInvalidOperation("Invalid image list index");
  // Later images move down by one, so indexes kept by users beyond this one must be adjusted.
  ImageList_Remove(handle_, index);
  Change();
}

void TCustomImageList::Clear() {
  if (handle_) ImageList_RemoveAll(handle_);
  Change();
}

bool TCustomImageList::GetInstRes(HINSTANCE instance, std::string_view name,
                                  int width, TColor mask_color) {
  TBitmap strip;
  try {
    // Loaded before any field is touched, so a missing bitmap leaves the present images and sizes
    // as they were.
    strip.LoadFromResourceName(instance, name);
  } catch (const EResNotFound&) {
    return false;
  }
  // The bracket holds back the Change from AddMasked, so users are told once, when the new size
  // and images are both in place.
  BeginUpdate();
  width_ = width;
  height_ = strip.Height();
  // Called directly because SetWidth would keep the old images when the width is the same.
  // AddMasked then creates the new list: a strip 64 wide with width 16 gives four images.
  FreeHandle();
  AddMasked(&strip, mask_color);
  EndUpdate();
  return true;
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) {
  if (!image) return;
  image->SetSize(width_, height_);
  TCanvas* canvas = image->Canvas();
  // Transparent pixels show this white, and without a list the whole bitmap stays white.
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(Rect(0, 0, width_, height_));
  if (handle_)
    ImageList_Draw(handle_, index, canvas->Handle(), 0, 0, ILD_NORMAL);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index,
                            bool enabled) {
  Draw(canvas, x, y, index, drawing_style_, image_type_, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index,
                            TDrawingStyle style, TImageType type,
                            bool enabled) {
  if (!handle_ || !canvas || index < 0 || index >= Count()) return;
  // Indexed by TDrawingStyle, so the order must match that enumeration.
  static constexpr UINT kStyles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL,
                                     ILD_TRANSPARENT};
  UINT flags = kStyles[style] | (type == itMask ? ILD_MASK : 0);
  if (!enabled) flags |= ILD_DISABLED_QS;
  // A width and height of 0 draw the whole image.
  ImageList_DrawEx(handle_, index, canvas->Handle(), x, y, 0, 0,
                   GetRGBColor(bk_color_), GetRGBColor(blend_color_), flags);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  if (!link) return;
  // A link serves one list at a time.
  if (link->Sender() && link->Sender() != this)
    link->Sender()->UnRegisterChanges(link);
  if (std::find(links_.begin(), links_.end(), link) == links_.end())
    links_.push_back(link);
  link->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
  auto it = std::find(links_.begin(), links_.end(), link);
  // A link registered elsewhere is left alone, so its sender is not cleared by the wrong list.
  if (it == links_.end()) return;
  links_.erase(it);
  link->SetSender(nullptr);
}

void TCustomImageList::EndUpdate() {
  // Only the outermost EndUpdate notifies, and it does so even if nothing changed in between. A
  // call without a matching BeginUpdate does nothing.
  if (update_count_ > 0 && --update_count_ == 0) Change();
}

void TCustomImageList::Change() {
  if (update_count_ > 0 || ComponentState().Contains(csDestroying)) return;
  // By index: a link's handler may unregister links.
  for (size_t i = 0; i < links_.size(); ++i) links_[i]->Change();
  if (OnChange) OnChange(this);
}

void TImageList::PublishProperties(TPublished<TImageList>& p) {
  p.Ordinal("BkColor", &TImageList::BkColor, &TImageList::SetBkColor);
  p.Ordinal("BlendColor", &TImageList::BlendColor, &TImageList::SetBlendColor);
  p.Enumeration("DrawingStyle", kDrawingStyleNames, &TImageList::DrawingStyle,
                &TImageList::SetDrawingStyle);
  p.Ordinal("Height", &TImageList::Height, &TImageList::SetHeight);
  p.Enumeration("ImageType", kImageTypeNames, &TImageList::ImageType,
                &TImageList::SetImageType);
  p.Boolean("ShareImages", &TImageList::ShareImages,
            &TImageList::SetShareImages);
  p.Ordinal("Width", &TImageList::Width, &TImageList::SetWidth);
}

}  // namespace qs
