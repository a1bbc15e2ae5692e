// TSkinSpeedButton: the skinner of speed buttons, which have no window of
// their own: it sits in the control's WindowProc, paints on the control's
// canvas (bound to the parent's paint DC, or on its own between paints) and
// takes its state from the mouse and from the control's "Enabled", "Down"
// and "Flat". A flat button shows the skin's frame only while the mouse is
// over it or it is pressed; a button that is down shows the pressed frame
// and its fourth glyph cell.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TSkinSpeedButton : public TSkinControl {
  QS_CLASS(TSkinSpeedButton, TSkinControl)

 public:
  explicit TSkinSpeedButton(TComponent* owner);
  ~TSkinSpeedButton() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintWindow(HDC dc) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }
  // The frame of the "Buttons" strip the next paint draws (1 normal,
  // 2 pressed or down, 3 disabled, 4 hot).
  int FrameIndex() const;
  // The glyph cell the next paint draws (4 down, 3 pressed, 2 disabled,
  // else 1).
  int GlyphNumber() const;

 private:
  bool PropIsTrue(const char* name) const;
  bool Transparent() const;
  // Paints now on the control's own canvas.
  void PaintNow();

  bool hot_ = false;
  bool pressed_ = false;
  bool painting_ = false;
};

}  // namespace qs
