// TSkinTrackBar: track bars keep drawing themselves and their tick marks;
// the skinner answers their custom drawing and paints the channel from
// the skin's "Track" (or "TRACKVERT") element and the thumb from
// "Trackbar.ThumbHorz" (or "Trackbar.ThumbVert"). A skin without the
// channel elements gets the program's own channel artwork in their place;
// one without thumbs gets a plain framed thumb.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

struct NMCUSTOMDRAW;

class TSkinTrackBar : public TSkinControl {
  QS_CLASS(TSkinTrackBar, TSkinControl)

 public:
  explicit TSkinTrackBar(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void SkinChanged() override;
  bool KeepsOwnLook() const override;

 private:
  // The answer to one stage of the control's custom drawing; false when
  // the stage is left to the control.
  bool CustomDraw(const NMCUSTOMDRAW& cd, LRESULT& answer);
  void PaintChannel(HDC dc);
  void PaintThumb(HDC dc);
  bool Vertical() const;
};

}  // namespace qs
