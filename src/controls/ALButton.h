// Flat buttons: a solid face in Color, a one-pixel border in BorderColor
// (two pixels while focused), an optional glyph from an image list and the
// caption with its accelerator underlined. Painting goes through OnPaint
// first: an event that clears `continue` (because it changed the colours)
// cancels the face and the button paints again at once.
//
// TALCustomButton is a window over the "BUTTON" class; TALCustomGraphicButton
// is the same button without a window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

// The paint event of the flat controls: clear `cont` to cancel the
// control's own painting.
using TAlPaintEvent = std::function<void(TObject* sender, bool& cont)>;

// Runs a flat control's paint event. When the event cancels (it changed
// what the face shows), the window is validated and painted again at once,
// and false tells the caller to paint nothing now. `depth` counts the
// nested repaints, so that an event that always cancels cannot recurse
// without end.
bool RunAlPaintEvent(TWinControl* control, const TAlPaintEvent& on_paint,
                     int& depth);

enum TALFocusStyle { ALFSNone, ALFSBorder };
inline constexpr std::string_view kALFocusStyleNames[] = {"ALFSNone",
                                                          "ALFSBorder"};

// border + (total - 2 x border - size) div 2.
inline int CenteredOffset(int total, int border, int size) {
  return border + (total - 2 * border - size) / 2;
}

// Everything the face of a flat button is painted from.
struct TALButtonFace {
  RECT client{};
  int kind = 0;  // 0 push button, 1 radio item, 2 check box
  TCheckBoxState state = cbUnchecked;
  TColor border_color = clBlack;
  TColor color = clWindow;
  TFont* font = nullptr;
  std::string caption;
  TButtonLayout layout = blGlyphLeft;
  int spacing = 4;
  TCustomImageList* glyph = nullptr;
  int glyph_index = -1;
  TALFocusStyle focus_style = ALFSBorder;
  bool focused = false;
  bool auto_size = false;
};

// The border width of a face.
int ALButtonBorder(const TALButtonFace& face);
// Paints the face; with auto_size, returns the size the content needs
// (borders included) instead of painting it.
SIZE PaintALButtonFace(TCanvas* canvas, const TALButtonFace& face);
// The caption without its "&" markers, and the index of the accelerator in
// it (-1 for none).
std::pair<std::string, int> StripAccel(std::string_view caption);

class TALCustomButton : public TButtonControl {
  QS_CLASS(TALCustomButton, TButtonControl)
 public:
  explicit TALCustomButton(TComponent* owner);
  ~TALCustomButton() override;

  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  TALFocusStyle FocusStyle() const { return focus_style_; }
  void SetFocusStyle(TALFocusStyle v);
  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor v);
  int GlyphIndex() const { return glyph_index_; }
  void SetGlyphIndex(int v);
  TCustomImageList* Glyph() const { return glyph_; }
  void SetGlyph(TCustomImageList* v);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState v);
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v) { group_index_ = v; }
  void SetAutoSize(bool v) override;
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int v) { modal_result_ = v; }
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool v) { allow_grayed_ = v; }
  const std::string& CustomProperty() const { return custom_property_; }
  void SetCustomProperty(std::string_view v) { custom_property_ = v; }

  bool Checked() const override { return state_ == cbChecked; }
  void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
  // Check box: unchecked, checked, grayed (when allowed), unchecked.
  virtual void Toggle();
  // 0 push button, 1 radio item, 2 check box.
  virtual int ButtonKind() const { return 0; }

  bool MouseOver() const { return mouse_over_; }
  bool MousePressed() const { return mouse_pressed_; }
  bool KeyPressed() const { return key_pressed_; }

  void Click() override;
  // Runs OnPaint, then paints the face (or paints again when cancelled).
  virtual void Paint();

  TAlPaintEvent OnPaint;

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* component, TOperation operation) override;
  TALButtonFace Face();

 private:
  static void PublishProperties(TPublished<TALCustomButton>& p);
  // Press, click and release from the keyboard (accelerator, Enter, Escape).
  void KeyClick();
  void Changed() { Invalidate(); }

  int spacing_ = 4;
  TButtonLayout layout_ = blGlyphLeft;
  TALFocusStyle focus_style_ = ALFSBorder;
  TColor border_color_ = clBlack;
  int glyph_index_ = -1;
  TCustomImageList* glyph_ = nullptr;
  TCheckBoxState state_ = cbUnchecked;
  int group_index_ = 0;
  bool cancel_ = false;
  bool default_ = false;
  int modal_result_ = 0;
  bool allow_grayed_ = false;
  std::string custom_property_;
  bool mouse_over_ = false;
  bool mouse_pressed_ = false;
  bool key_pressed_ = false;
  int painting_ = 0;
};

class TALButton : public TALCustomButton {
  QS_CLASS(TALButton, TALCustomButton)
 public:
  explicit TALButton(TComponent* owner) : TALCustomButton(owner) {}
};

// The window-less flat button: the same face, painted on the parent's
// window; a cancelled paint invalidates the button again.
class TALCustomGraphicButton : public TGraphicControl {
  QS_CLASS(TALCustomGraphicButton, TGraphicControl)
 public:
  explicit TALCustomGraphicButton(TComponent* owner);

  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor v);
  TCustomImageList* Glyph() const { return glyph_; }
  void SetGlyph(TCustomImageList* v);
  int GlyphIndex() const { return glyph_index_; }
  void SetGlyphIndex(int v);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState v);
  bool MouseOver() const { return mouse_over_; }
  bool MousePressed() const { return mouse_pressed_; }

  TAlPaintEvent OnPaint;

  void Dispatch(TMessage& m) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TColor border_color_ = clBlack;
  TCustomImageList* glyph_ = nullptr;
  int glyph_index_ = -1;
  TButtonLayout layout_ = blGlyphLeft;
  int spacing_ = 4;
  TCheckBoxState state_ = cbUnchecked;
  bool mouse_over_ = false;
  bool mouse_pressed_ = false;
};

}  // namespace qs
