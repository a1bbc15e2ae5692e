// One blue colour scheme for the flat controls, following their state. Each
// routine is meant for a control's OnPaint: it sets the border, face or
// button colours (and, when asked, the font colour) for the current state
// and clears `cont` when it changed something that calls for a new paint.
#pragma once

#include "platform/framework/Object.h"

namespace qs {

// The colours of one state, 0x00BBGGRR.
struct TALSchemeColors {
  int border;
  int face;
  int arrow;
};
inline constexpr TALSchemeColors kALSchemeDisabled{0xBAC7C9, 0xE1E9EA,
                                                   0xC3CAC8};
inline constexpr TALSchemeColors kALSchemePressed{0x6B2408, 0xB59284, 0xFFFFFF};
inline constexpr TALSchemeColors kALSchemeFocused{0x6B2408, 0xCEBAB5, 0x000000};
inline constexpr TALSchemeColors kALSchemeIdle{0xC6A69C, 0xE7D3CE, 0x000000};
inline constexpr int kALSchemeFontColor = 0x000000;
inline constexpr int kALSchemeDisabledFontColor = 0x808080;

// Each accepts only its own class and leaves other controls alone.
void SkinALButton(TObject* control, bool& cont, bool manage_font_color);
void SkinALEdit(TObject* control, bool& cont, bool manage_font_color);
void SkinALMaskEdit(TObject* control, bool& cont, bool manage_font_color);
void SkinALComboBox(TObject* control, bool& cont, bool manage_font_color);

}  // namespace qs
