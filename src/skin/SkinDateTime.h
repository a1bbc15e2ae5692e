// TSkinDateTime: the skinner of date-time pickers that show up-down arrows
// (the up-down mode, or the time kind). It frames the picker's border flat
// in the skin's colours and lays a small arrow button of its own,
// TArrowButton, over the picker's arrows; a press on the button reaches the
// picker as a click at the same point. The picker clips its children while
// skinned, so that its own painting never covers the button; the style is
// put back when the skinner goes.
#pragma once

#include "platform/framework/Controls.h"
#include "skin/SkinControl.h"

namespace qs {

class TArrowButton;

class TSkinDateTime : public TSkinControl {
  QS_CLASS(TSkinDateTime, TSkinControl)

 public:
  explicit TSkinDateTime(TComponent* owner);
  ~TSkinDateTime() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
  // The button goes first, while the picker is still whole.
  void BeforeDestruction() override;

  TArrowButton* ArrowButton() const { return arrow_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ReleaseArrow();

  TArrowButton* arrow_ = nullptr;
  bool added_clip_children_ = false;
};

// The arrow button over a picker: a control of the skin engine, a child of
// the picker's window, without a tab stop.
class TArrowButton : public TCustomControl {
  QS_CLASS(TArrowButton, TCustomControl)

 public:
  TArrowButton(TSkinDateTime* skinner, TWinControl* picker);
  ~TArrowButton() override;

  bool Hot() const { return hot_; }
  // The frame of "ComboxArrow" the last paint drew.
  int PaintedFrame() const { return painted_frame_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& m) override;
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TSkinDateTime* skinner_;
  TWinControl* picker_;
  bool hot_ = false;
  int painted_frame_ = 0;
};

}  // namespace qs
