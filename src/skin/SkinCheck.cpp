/*
 * Paints check boxes and radio buttons as one cell of a skin strip with the caption beside it.
 * TSkinChoiceButton handles the messages and the painting; its two subclasses supply the strip,
 * the cell count and the cell to draw. That cell is worked out afresh from the window and the
 * control's published properties at each paint, so AfterMessage only has to ask for a repaint. The
 * one thing remembered is the check box's last_set_.
 */
#include "skin/SkinCheck.h"

#include <algorithm>

#include "platform/ctrls/Button.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// The framework's notice that a data-aware control took its value.
constexpr UINT kDataChangedMsg = 0xB0D0;

bool Has(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------- shared

TSkinChoiceButton::TSkinChoiceButton(TComponent* owner) : TSkinControl(owner) {}

bool TSkinChoiceButton::KeepsOwnLook() const {
  // The skin is tested before Strip() is called, because both versions of Strip() dereference
  // SkinData().
  if (!SkinData() || !SkinData()->ValidSkin()) return true;
  TBitmap* strip = Strip();
  return !strip || strip->Empty();
}

bool TSkinChoiceButton::Disabled() const {
  return WindowLong(GWL_STYLE) & WS_DISABLED;
}

bool TSkinChoiceButton::Transparent() const {
  if (!SkinData()) return false;
  return (Control() && Control()->Tag() == 5555) ||
         SkinData()->Options().Contains(xoTransparent);
}

bool TSkinChoiceButton::BeforeMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::BeforeMessage(m);
  switch (m.Msg) {
    case WM_PAINT:
    case WM_PRINT:
      PaintClient(m);
      return false;
    case WM_ERASEBKGND:
      // PaintControl fills the face itself unless the control is transparent, so only then must
      // the erase lay down the background. Result 1 tells the system that the erasing is done.
      if (!Transparent()) break;
      if (Control()) {
        PaintParentBackground(Control(), reinterpret_cast<HDC>(m.WParam));
      } else {
        RECT r;
        GetClientRect(Window(), &r);
        FillFace(reinterpret_cast<HDC>(m.WParam), r);
      }
      m.Result = 1;
      return false;
    default:
      break;
  }
  return TSkinControl::BeforeMessage(m);
}

void TSkinChoiceButton::AfterMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::AfterMessage(m);
  switch (m.Msg) {
    case BM_SETCHECK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case CM_EXIT:
    case kDataChangedMsg:
      Repaint();
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinChoiceButton::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  TBitmap* strip = Strip();
  // At least one cell, so the division below cannot be by zero. A strip 78 wide with 6 cells has
  // cells of 13.
  const int cells = std::max(Cells(), 1);
  const int cell_w = strip->Width() / cells, cell_h = strip->Height();
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  const DWORD style = DWORD(WindowLong(GWL_STYLE));
  const bool left_text = style & BS_LEFTTEXT;
  const bool rtl = WindowLong(GWL_EXSTYLE) & WS_EX_RTLREADING;

  const int box_top = rect.top + (h - cell_h) / 2;
  RECT box, text;
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  if (left_text) {
    box = {rect.right - cell_w, box_top, rect.right, box_top + cell_h};
    text = {rect.left, rect.top, box.left - 2, rect.bottom};
    if (rtl) format |= DT_RIGHT | DT_RTLREADING;
  } else {
    box = {rect.left, box_top, rect.left + cell_w, box_top + cell_h};
    text = {box.right + 2, rect.top, rect.right, rect.bottom};
  }

  if (!Transparent()) FillFace(dc, rect);
  // A strip with fewer cells than the state asks for shows its last one: index 4 of 2 cells draws
  // cell 2.
  const int cell = std::clamp(CellIndex(), 1, cells);
  DrawStripFrame(dc, box, strip, true, cells, cell);

  std::u16string caption = WindowText();
  if (Control() && IsPublishedProp(*Control(), "Caption"))
    caption = AnsiToWide(GetPropValue(*Control(), "Caption"));
  HFONT font =
      Control()
          ? Control()->Font()->Handle()
          : reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
  TColor colour = SkinData()->Skin().Colors().ButtonText;
  if (Control()) colour = Control()->Font()->Color();
  // A disabled caption fades as the skin's shadow.
  if (Disabled()) colour = SkinData()->Skin().Colors().ButtonShadow;
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  const COLORREF old_colour = SetTextColor(dc, ColorToRGB(colour));
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  RECT measured = text;
  DrawTextW(dc, caption.data(), int(caption.size()), &measured,
            format | DT_CALCRECT | DT_NOCLIP);
  const int th = measured.bottom - measured.top;
  // The caption keeps the full width of its room and is centred only in height: 13 high in a room
  // of 20, it starts 3 down. A caption taller than the room spills over at top and bottom, as
  // DT_NOCLIP allows.
  RECT place = text;
  place.top = text.top + (text.bottom - text.top - th) / 2;
  place.bottom = place.top + th;
  if (GetFocus() == Window() && !caption.empty())
    DrawFocusText(dc, caption, text, format);
  DrawTextW(dc, caption.data(), int(caption.size()), &place,
            format | DT_NOCLIP);
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_colour);
  if (old_font) SelectObject(dc, old_font);
}

// ---------------------------------------------------------------- check box

TSkinCheckBox::TSkinCheckBox(TComponent* owner) : TSkinChoiceButton(owner) {}

TBitmap* TSkinCheckBox::Strip() const {
  return SkinData()->Skin().Buttons().CheckMap.get();
}

int TSkinCheckBox::Cells() const {
  return SkinData()->Skin().Buttons().CheckFrame;
}

void TSkinCheckBox::AfterMessage(TMessage& m) {
  // Stored before the base class asks for the repaint that may use it. Adding 1 makes unchecked 1,
  // checked 2 and mixed 3, leaving 0 for no message yet.
  if (m.Msg == BM_SETCHECK) last_set_ = int(m.WParam) + 1;
  TSkinChoiceButton::AfterMessage(m);
}

// The window's own state is only the starting point. A published State overrides it, and Checked
// is read only where there is no State. With a DataField the last BM_SETCHECK, once there is one,
// replaces both.
int TSkinCheckBox::CellIndex() const {
  const LRESULT bm = SendMessageW(Window(), BM_GETSTATE, 0, 0);
  int state = (bm & BST_CHECKED) ? 2 : 1;
  bool mixed = bm & BST_INDETERMINATE;
  if (TControl* c = Control()) {
    if (IsPublishedProp(*c, "State")) {
      const std::string v = LowerCase(GetPropValue(*c, "State"));
      // Tested before "check", which is also found inside "uncheck".
      if (Has(v, "uncheck")) {
        state = 1;
      } else if (Has(v, "check")) {
        state = 2;
      } else if (Has(v, "gray")) {
        state = 4;
        mixed = true;
      }
    } else if (IsPublishedProp(*c, "Checked")) {
      state = LowerCase(GetPropValue(*c, "Checked")) == "true" ? 2 : 1;
    }
    if (IsPublishedProp(*c, "DataField") && last_set_ > 0)
      state = last_set_ == 3 ? 4 : last_set_;
    if (IsPublishedProp(*c, "DataBinding")) state = 1;
  }
  const bool disabled = Disabled();
  if (disabled) state += 2;
  // Cells 1-4 are the unchecked row, 5-8 checked, 9-12 mixed, each ending in its disabled look.
  // Checked and disabled is state 2 + 2 = 4, so cell 8. The bound keeps states above 4 off the
  // five-entry table.
  if (Cells() == 12) {
    if (mixed) return disabled ? 12 : 9;
    static constexpr int kCell[] = {0, 1, 5, 4, 8};
    return state <= 4 ? kCell[state] : 8;
  }
  // In shorter strips cell 4 serves both mixed and disabled checked.
  return mixed ? 4 : state;
}

// ---------------------------------------------------------------- radio

TSkinRadioButton::TSkinRadioButton(TComponent* owner)
    : TSkinChoiceButton(owner) {}

TBitmap* TSkinRadioButton::Strip() const {
  return SkinData()->Skin().Buttons().RadioMap.get();
}

int TSkinRadioButton::Cells() const {
  return SkinData()->Skin().Buttons().RadioFrame;
}

// A published Checked wins over the window's own check state. The state is 1 or 2, plus 2 when
// disabled, so it never passes the table's last index, 4. Disabled and checked gives cell 8 of an
// 8-cell strip and cell 4 of others.
int TSkinRadioButton::CellIndex() const {
  int state = SendMessageW(Window(), BM_GETCHECK, 0, 0) == BST_CHECKED ? 2 : 1;
  if (Control() && IsPublishedProp(*Control(), "Checked"))
    state = LowerCase(GetPropValue(*Control(), "Checked")) == "true" ? 2 : 1;
  if (Disabled()) state += 2;
  if (Cells() == 8) {
    static constexpr int kCell[] = {0, 1, 5, 4, 8};
    return kCell[state];
  }
  return state;
}

}  // namespace qs
