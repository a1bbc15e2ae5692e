// The tree's own drag image: a translucent picture of the dragged rows (or
// of a dragged header button) drawn straight onto the screen above every
// window, keeping the screen's pixels under it so that moving or hiding it
// gives them back exactly.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/framework/Bitmap.h"
#include "platform/shell/DataObject.h"

namespace qs {

class TBaseVirtualTree;

// Which way the image may follow the pointer.
enum TVTDragMoveRestriction { dmrNone, dmrHorizontalOnly, dmrVerticalOnly };

using TVTDragImageStates = uint8_t;
inline constexpr TVTDragImageStates disHidden = 1 << 0;
inline constexpr TVTDragImageStates disPrepared = 1 << 1;
inline constexpr TVTDragImageStates disSystemSupport = 1 << 2;

class TVTDragImage {
 public:
  explicit TVTDragImage(TBaseVirtualTree* owner);
  ~TVTDragImage();
  TVTDragImage(const TVTDragImage&) = delete;
  TVTDragImage& operator=(const TVTDragImage&) = delete;

  // Takes `image` (any depth) as the picture, its top-left corner at
  // `image_position` and the pointer at `hot_spot` (both screen points).
  // With a data object the system's drag image helper is asked first; when
  // it takes the picture the image draws nothing itself. The image starts
  // hidden.
  void PrepareDrag(TBitmap* image, POINT image_position, POINT hot_spot,
                   IDataObject* data);
  void ShowDragImage();
  void HideDragImage();
  // Follows the pointer to `p` (screen); true when the image moved or a
  // repaint was forced. While hidden the image moves without drawing.
  bool DragTo(POINT p, bool force_repaint = false);
  void EndDrag();
  // The image's screen rectangle while it shows, else empty.
  RECT GetDragImageRect() const;
  // Whether a move to `p` would move the image (the restriction allowing).
  bool WillMove(POINT p) const;
  // Takes `r` (client coordinates of `tree`) of the tree's window, within
  // `region` (screen coordinates, null for all of it) and, with
  // `capture_nc`, the window's frame and header too, as the pixels under
  // the image; with `update` the image is drawn again over them. The
  // window must show its new pixels already.
  void RecaptureBackground(TBaseVirtualTree* tree, RECT r, HRGN region,
                           bool capture_nc, bool update);

  bool Visible() const {
    return (states_ & (disPrepared | disHidden | disSystemSupport)) ==
           disPrepared;
  }
  TVTDragImageStates States() const { return states_; }
  TBaseVirtualTree* Owner() const { return owner_; }
  POINT ImagePosition() const { return image_position_; }
  POINT LastPosition() const { return last_position_; }
  uint8_t Transparency() const { return transparency_; }
  void SetTransparency(uint8_t v) { transparency_ = v; }
  int8_t PreBlendBias() const { return pre_blend_bias_; }
  void SetPreBlendBias(int8_t v) { pre_blend_bias_ = v; }
  int8_t PostBlendBias() const { return post_blend_bias_; }
  void SetPostBlendBias(int8_t v) { post_blend_bias_ = v; }
  bool Fade() const { return fade_; }
  void SetFade(bool v) { fade_ = v; }
  TVTDragMoveRestriction MoveRestriction() const { return restriction_; }
  void SetMoveRestriction(TVTDragMoveRestriction v) { restriction_ = v; }
  TColor ColorKey() const { return color_key_; }
  void SetColorKey(TColor v) { color_key_ = v; }

 private:
  // Alpha falls off from the centre; pixels of the colour key are clear.
  void MakeAlphaChannel();
  // Blends the picture over the saved background and puts it on `screen`.
  void InternalShowDragImage(HDC screen);
  int Width() const { return drag_image_ ? drag_image_->Width() : 0; }
  int Height() const { return drag_image_ ? drag_image_->Height() : 0; }

  TBaseVirtualTree* owner_;
  std::unique_ptr<TBitmap> back_image_;
  std::unique_ptr<TBitmap> alpha_image_;
  std::unique_ptr<TBitmap> drag_image_;
  POINT image_position_{0, 0};
  POINT last_position_{0, 0};
  uint8_t transparency_ = 128;
  int8_t pre_blend_bias_ = 0;
  int8_t post_blend_bias_ = 0;
  bool fade_ = false;
  TVTDragMoveRestriction restriction_ = dmrNone;
  TColor color_key_ = clNone;
  TVTDragImageStates states_ = 0;
};

}  // namespace qs
