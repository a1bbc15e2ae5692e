/*
 * Shows a picture in a graphic control and works out where it lands. Setters and picture changes
 * only invalidate; Paint then asks DestRect for the rectangle, so the layout is computed afresh
 * from the current sizes and flags.
 */
#include "platform/framework/Image.h"

namespace qs {

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  ControlStyle().Include(csReplicatable);
  width_ = 105;
  height_ = 105;
  picture_.OnChange = [this](TObject*) { PictureChanged(); };
}

void TImage::PublishProperties(TPublished<TImage>& p) {
  p.Object("Picture", &TImage::Picture, &TImage::SetPicture);
  p.Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch);
  p.Boolean("Center", &TImage::Center, &TImage::SetCenter);
  p.Boolean("Proportional", &TImage::Proportional, &TImage::SetProportional);
  p.Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent);
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  center_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  proportional_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  transparent_ = v;
  // Both values are passed on here, while PictureChanged only ever switches transparency on,
  // leaving a new graphic's own setting alone when the flag is off.
  if (TGraphic* g = picture_.Graphic()) g->SetTransparent(v);
  Invalidate();
}

void TImage::PictureChanged() {
  if (TGraphic* g = picture_.Graphic(); g && transparent_)
    g->SetTransparent(true);
  // A picture without a size must not collapse the control to nothing.
  if (AutoSize() && picture_.Width() > 0 && picture_.Height() > 0)
    SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
  Invalidate();
}

RECT TImage::DestRect() const {
  int pw = picture_.Width(), ph = picture_.Height();
  int cw = Width(), ch = Height();
  int w = pw, h = ph;
  // Proportional alone only shrinks a picture that is too large; enlarging needs Stretch as well.
  if (stretch_ || (proportional_ && (pw > cw || ph > ch))) {
    if (proportional_ && pw > 0 && ph > 0) {
      // The largest size of the picture's shape that fits.
      if (int64_t(cw) * ph < int64_t(ch) * pw) {
        // The width is the tighter limit: a 200x100 picture in a 105x105 control becomes 105 wide
        // and 100 * 105 / 200 = 52 high.
        w = cw;
        h = int(int64_t(ph) * cw / pw);
      } else {
        h = ch;
        w = int(int64_t(pw) * ch / ph);
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  // The offset is negative for a picture larger than the control, which crops it on both sides.
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = picture_.Graphic();
  if (!g || g->Empty()) return;
  Canvas()->StretchDraw(DestRect(), g);
}

}  // namespace qs
