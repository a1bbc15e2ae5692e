// Flat edits: a single-line edit with a one-pixel border in BorderColor, an
// optional embedded button at its right edge (caption or glyph, its own
// colour and font, OnButtonClick), text aligned by Alignment while it is
// not being edited, and an OnPaint event that runs before the frame and the
// button are painted and may cancel them. TALMaskEdit adds an edit mask.
//
// The edit is made multi-line so that its formatting rectangle can leave
// room for the button; line breaks are kept out of its text all the same
// (typed or pasted). The flat frame is the control's whole border: the
// window gets no border of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controls/ALButton.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Panel.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

class TALCustomEdit : public TCustomEdit {
  QS_CLASS(TALCustomEdit, TCustomEdit)
 public:
  explicit TALCustomEdit(TComponent* owner);
  ~TALCustomEdit() override;

  bool btnVisible() const { return btn_visible_; }
  void SetbtnVisible(bool v);
  int btnWidth() const { return btn_width_; }
  void SetbtnWidth(int v);
  const std::string& btnCaption() const { return btn_caption_; }
  void SetbtnCaption(std::string_view v);
  TColor btnColor() const { return btn_color_; }
  void SetbtnColor(TColor v);
  TFont* btnFont() { return &btn_font_; }
  TCustomImageList* Glyph() const { return glyph_; }
  void SetGlyph(TCustomImageList* v);
  int GlyphIndex() const { return glyph_index_; }
  void SetGlyphIndex(int v);
  TColor BorderColor() const { return border_color_; }
  void SetBorderColor(TColor v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  const std::string& CustomProperty() const { return custom_property_; }
  void SetCustomProperty(std::string_view v) { custom_property_ = v; }

  bool Editing() const { return editing_; }
  bool MouseOver() const { return mouse_over_; }
  bool ButtonPressed() const { return button_pressed_; }
  // The embedded button's rectangle in client coordinates (empty when it is
  // not shown).
  RECT ButtonRect() const;

  // Runs OnPaint, then paints the frame and the button (or paints again
  // when cancelled).
  virtual void Paint();

  TNotifyEvent OnButtonClick;
  TAlPaintEvent OnPaint;

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The formatting rectangle: inside the border, left of the button.
  void SetEditRect();
  // Whether a character may be typed at the caret (the mask edit's filter).
  virtual bool AcceptChar(char16_t) { return true; }
  int Border() const { return border_color_ == clNone ? 0 : 1; }
  bool OnButton(int x) const;

 private:
  static void PublishProperties(TPublished<TALCustomEdit>& p);
  void DrawFrameAndButton();
  void DrawAlignedText(HDC dc);
  void Changed() { Invalidate(); }

  bool btn_visible_ = false;
  int btn_width_ = 16;
  std::string btn_caption_;
  TColor btn_color_ = clBtnFace;
  TFont btn_font_;
  TCustomImageList* glyph_ = nullptr;
  int glyph_index_ = -1;
  TColor border_color_ = clBlack;
  TAlignment alignment_ = taLeftJustify;
  std::string custom_property_;
  bool editing_ = false;
  bool mouse_over_ = false;
  bool button_pressed_ = false;
  int painting_ = 0;
};

class TALEdit : public TALCustomEdit {
  QS_CLASS(TALEdit, TALCustomEdit)
 public:
  explicit TALEdit(TComponent* owner) : TALCustomEdit(owner) {}
};

// The flat edit with an edit mask. A mask holds one character per place:
// "0" a digit, "9" a digit or nothing, "#" a digit, sign or nothing, "L" a
// letter, "l" a letter or nothing, "A" a letter or digit, "a" the same or
// nothing, "C" any character, "c" any or nothing, "\\" takes the next
// character literally; any other character is a literal. The text can hold
// no more characters than the mask has places; "9999999" takes up to seven
// digits. ValidateEdit tells whether the required places are filled.
class TALCustomMaskEdit : public TALCustomEdit {
  QS_CLASS(TALCustomMaskEdit, TALCustomEdit)
 public:
  explicit TALCustomMaskEdit(TComponent* owner);

  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(std::string_view mask);
  // Whether `text` fits the mask whole (required places filled), or as far
  // as it goes.
  bool IsValidText(std::u16string_view text) const;
  bool FitsSoFar(std::u16string_view text) const;
  // Whether the text fits the mask whole.
  bool ValidateEdit();
  void SetMaxLength(int v) override;

  void Dispatch(TMessage& m) override;

 protected:
  bool AcceptChar(char16_t c) override;

 private:
  struct Place {
    char16_t kind;  // the mask character, or 0 for a literal
    char16_t literal;
    bool required;
  };
  static bool Fits(const Place& place, char16_t c);
  std::string edit_mask_;
  std::vector<Place> places_;
};

class TALMaskEdit : public TALCustomMaskEdit {
  QS_CLASS(TALMaskEdit, TALCustomMaskEdit)
 public:
  explicit TALMaskEdit(TComponent* owner) : TALCustomMaskEdit(owner) {}
};

}  // namespace qs
