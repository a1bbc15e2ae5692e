// Labels: text painted on the parent's window.
#pragma once

#include "platform/framework/Controls.h"
#include "platform/framework/Panel.h"

namespace qs {

enum TTextLayout { tlTop, tlCenter, tlBottom };
inline constexpr std::string_view kTextLayoutNames[] = {"tlTop", "tlCenter",
                                                        "tlBottom"};

class TCustomLabel : public TGraphicControl {
  QS_CLASS(TCustomLabel, TGraphicControl)
 public:
  explicit TCustomLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  // A transparent label paints only its text over what the parent painted.
  bool Transparent() const { return !ControlStyle().Contains(csOpaque); }
  void SetTransparent(bool v);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool v);
  void SetAutoSize(bool v) override;
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* control);

  void Dispatch(TMessage& m) override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void ParentChanged() override;
  void Paint() override;
  // Draws the caption on Canvas into `rect` with DrawText `flags`
  // (DT_CALCRECT measures).
  virtual void DoDrawText(RECT& rect, UINT flags);
  void AdjustBounds();

 private:
  static void PublishProperties(TPublished<TCustomLabel>& p);

  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool word_wrap_ = false;
  bool show_accel_char_ = true;
  bool bounds_pending_ = false;  // to be measured once it has a parent
  TWinControl* focus_control_ = nullptr;
};

class TLabel : public TCustomLabel {
  QS_CLASS(TLabel, TCustomLabel)
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

}  // namespace qs
