/*
 * Maps a control's state to one of four colour sets and applies it through the control's setters.
 * Disabled wins over pressed, pressed over focused or hovered, and idle is what remains. The
 * routines run during a paint, so they must settle: once the colours match the state, a further
 * call changes nothing and leaves the paint to go on.
 */
#include "controls/ALSkin.h"

#include "controls/ALButton.h"
#include "controls/ALComboBox.h"
#include "controls/ALEdit.h"

namespace qs {

void SkinALButton(TObject* control, bool& cont, bool manage_font_color) {
  auto* button = dynamic_cast<TALButton*>(control);
  if (!button) return;
  const TColor font_before = button->Font()->Color();
  const TColor color_before = button->Color();
  // Stays null for an enabled button that is neither checked nor unchecked, which then keeps its
  // border and face colours.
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
  // Only the font and face colours are compared; a change of the border alone lets the paint
  // continue.
  cont =
      button->Font()->Color() == font_before && button->Color() == color_before;
}

namespace {

// The font rule of the edits and the combo box: black while enabled, grey
// while disabled; a change cancels the paint under way.
void ManageFont(TControl* control, bool enabled, bool& cont) {
  const TColor want = enabled ? kALSchemeFontColor : kALSchemeDisabledFontColor;
  if (control->Font()->Color() != want) {
    control->Font()->SetColor(want);
    cont = false;
  }
}

template <class Edit>
void SkinEdit(Edit* edit, bool& cont, bool manage_font_color) {
  // Set only after the caller's cast has succeeded, so a control of another class leaves the
  // caller's value untouched.
  cont = true;
  const TALSchemeColors* pair = &kALSchemeDisabled;
  if (edit->Enabled()) {
    pair = edit->ButtonPressed()                  ? &kALSchemePressed
           : edit->Focused() || edit->MouseOver() ? &kALSchemeFocused
                                                  : &kALSchemeIdle;
  }
  if (manage_font_color) ManageFont(edit, edit->Enabled(), cont);
  edit->SetBorderColor(pair->border);
  edit->SetbtnColor(pair->face);
}

}  // namespace

// TALMaskEdit does not derive from TALEdit, so the cast rejects mask edits and they need the
// routine below.
void SkinALEdit(TObject* control, bool& cont, bool manage_font_color) {
  if (auto* edit = dynamic_cast<TALEdit*>(control))
    SkinEdit(edit, cont, manage_font_color);
}

void SkinALMaskEdit(TObject* control, bool& cont, bool manage_font_color) {
  if (auto* edit = dynamic_cast<TALMaskEdit*>(control))
    SkinEdit(edit, cont, manage_font_color);
}

void SkinALComboBox(TObject* control, bool& cont, bool manage_font_color) {
  auto* combo = dynamic_cast<TALComboBox*>(control);
  if (!combo) return;
  cont = true;
  const TALSchemeColors* triple = &kALSchemeDisabled;
  if (combo->Enabled()) {
    // An open list counts as pressed and outranks the focus. Focused also covers the edit child,
    // while HasFocusFlag stays set from WM_SETFOCUS until CM_EXIT.
    triple = combo->DroppedDown() ? &kALSchemePressed
             : combo->Focused() || combo->HasFocusFlag() || combo->MouseOver()
                 ? &kALSchemeFocused
                 : &kALSchemeIdle;
  }
  if (manage_font_color) ManageFont(combo, combo->Enabled(), cont);
  combo->SetBorderColor(triple->border);
  combo->SetButtonColor(triple->face);
  combo->SetArrowColor(triple->arrow);
}

}  // namespace qs
