// TImage: a picture shown on the parent's window, as it is, centred or
// stretched to the control.
#pragma once

#include "platform/framework/Bitmap.h"
#include "platform/framework/Controls.h"

namespace qs {

class TImage : public TGraphicControl {
  QS_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);

  TPicture* Picture() { return &picture_; }
  void SetPicture(TPicture* picture) { picture_.Assign(picture); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // Where the picture lands in the control's client area.
  RECT DestRect() const;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TImage>& p);
  void PictureChanged();

  TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
};

}  // namespace qs
