// TALComboBox: a combo box that paints a flat frame, a flat drop-down
// button and a small arrow over the system's drawing, after an OnPaint
// event that may cancel it. Everything else is the framework's combo box:
// its items, DropDownCount and the edit child's keys reaching OnKeyDown.
#pragma once

#include <string>
#include <string_view>

#include "controls/ALButton.h"
#include "platform/framework/ComboBoxCtrl.h"

namespace qs {

class TALCustomComboBox : public TCustomComboBox {
  QS_CLASS(TALCustomComboBox, TCustomComboBox)
 public:
  explicit TALCustomComboBox(TComponent* owner);
  ~TALCustomComboBox() override;

  // clNone: the frame takes the control's Color and no separator line is
  // drawn.
  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor v);
  TColor ButtonColor() const { return button_color_; }
  void SetButtonColor(TColor v);
  TColor ArrowColor() const { return arrow_color_; }
  void SetArrowColor(TColor v);
  const std::string& CustomProperty() const { return custom_property_; }
  void SetCustomProperty(std::string_view v) { custom_property_ = v; }

  void AddItem(std::string_view text) { Items()->Add(text); }
  int ItemCount() { return Items()->Count(); }

  bool Focused() const;
  bool HasFocusFlag() const { return focused_; }
  bool MouseOver() const { return mouse_over_; }
  // The flat button's rectangle in client coordinates.
  RECT ButtonRect() const;

  // Runs OnPaint, then draws the frame (or paints again when cancelled).
  virtual void Paint();

  TAlPaintEvent OnPaint;

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void DrawFrame();
  void Changed() { Invalidate(); }

  TColor border_color_ = clBlack;
  TColor button_color_ = clBtnFace;
  TColor arrow_color_ = clBlack;
  std::string custom_property_;
  bool focused_ = false;
  bool mouse_over_ = false;
  int painting_ = 0;
};

class TALComboBox : public TALCustomComboBox {
  QS_CLASS(TALComboBox, TALCustomComboBox)
 public:
  explicit TALComboBox(TComponent* owner) : TALCustomComboBox(owner) {}
};

}  // namespace qs
