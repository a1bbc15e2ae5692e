// The masked edit: TCustomMaskEdit and TMaskEdit, an edit whose text follows
// an edit mask ("9999999": up to seven digits).
//
// A mask is "characters[;save literals[;blank]]". Its characters: "0" a
// digit, "9" an optional digit, "#" an optional digit or sign, "L" a letter,
// "l" an optional letter, "A" a letter or digit, "a" an optional one, "C"
// any character, "c" an optional one; ">" upper-cases what follows, "<"
// lower-cases it, "<>" ends either; "\" makes the next character a literal,
// and every other character is a literal. Typing is filtered as it goes (a
// literal is put in by itself); the whole text, pasted or set, is checked
// when the focus leaves the control: ValidateEdit raises EDBEditError and
// the focus comes back to the control.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Exceptions.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

class EDBEditError : public Exception {
 public:
  using Exception::Exception;
};

class TCustomMaskEdit : public TCustomEdit {
  QS_CLASS(TCustomMaskEdit, TCustomEdit)
 public:
  explicit TCustomMaskEdit(TComponent* owner);

  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(std::string_view mask);
  bool IsMasked() const { return !positions_.empty(); }
  // The text with the mask's literals, as shown.
  const std::string& EditText() const { return TControl::Text(); }
  // Raises EDBEditError when the text does not fit the mask.
  virtual void ValidateEdit();
  // Whether `text` fits the mask (every required position filled).
  bool Fits(std::u16string_view text) const;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateWnd() override;

 private:
  enum class Kind : uint8_t { Literal, Digit, DigitSign, Letter, AlNum, Any };
  struct Position {
    Kind kind;
    bool required;
    int char_case;  // 0 as typed, 1 upper, -1 lower
    char16_t literal;
  };
  static void PublishProperties(TPublished<TCustomMaskEdit>& p);
  bool Accepts(const Position& pos, char16_t c) const;
  // Handles a typed character; false when it is refused.
  bool TypeChar(char16_t c);

  std::string edit_mask_;
  std::vector<Position> positions_;
};

class TMaskEdit : public TCustomMaskEdit {
  QS_CLASS(TMaskEdit, TCustomMaskEdit)
 public:
  explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
};

}  // namespace qs
