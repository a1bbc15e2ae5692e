#include "controls/ALSkin.h"

#include "controls/ALButton.h"

namespace qs {

void SkinALButton(TObject* control, bool& cont, bool manage_font_color) {
  auto* button = dynamic_cast<TALButton*>(control);
  if (!button) return;
  const TColor font_before = button->Font()->Color();
  const TColor color_before = button->Color();
  const TALSchemeColors* pair = nullptr;
  if (button->Enabled()) {
    if (manage_font_color) button->Font()->SetColor(kALSchemeFontColor);
    if (button->State() == cbChecked)
      pair = &kALSchemePressed;
    else if (button->State() == cbUnchecked)
      pair = button->MousePressed() || button->KeyPressed() ? &kALSchemePressed
             : button->Focused() || button->MouseOver()     ? &kALSchemeFocused
                                                            : &kALSchemeIdle;
  } else {
    pair = &kALSchemeDisabled;
    if (manage_font_color) button->Font()->SetColor(kALSchemeDisabledFontColor);
  }
  if (pair) {
    button->SetBorderColor(pair->border);
    button->SetColor(pair->face);
  }
  cont =
      button->Font()->Color() == font_before && button->Color() == color_before;
}

}  // namespace qs
