/*
 * Draws a speed button from the skin's button strip and tracks the hover and press state that
 * picks the frame. Messages set hot_ and pressed_ and then call PaintNow, which draws at once on
 * the control's canvas, while WM_PAINT draws on the DC passed in wParam. Both ways end in
 * PaintControl, which composes the button in a memory bitmap and copies it out in one step. If the
 * skin has no button image, KeepsOwnLook leaves messages to the base class and turns the painting
 * off.
 */
#include "skin/SkinSpeedButton.h"

#include <algorithm>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinBitButton.h"
#include "skin/SkinButton.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

TSkinSpeedButton::TSkinSpeedButton(TComponent* owner) : TSkinControl(owner) {}
TSkinSpeedButton::~TSkinSpeedButton() = default;

void TSkinSpeedButton::AttachControl(TFormSkinner* form_skinner,
                                     TSkinData* skin_data, bool recolour,
                                     int kind) {
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  // Without a window of its own the button repaints itself on its canvas.
  RepaintHook = [this] { PaintNow(); };
}

bool TSkinSpeedButton::KeepsOwnLook() const {
  return !SkinData() || !Control() || SkinData()->Skin().Buttons().Map->Empty();
}

// Compares the property's text without regard to case. Control() must not be null here, so callers
// test it first, directly or through KeepsOwnLook.
bool TSkinSpeedButton::PropIsTrue(const char* name) const {
  return LowerCase(GetPropValue(*Control(), name)) == "true";
}

bool TSkinSpeedButton::Transparent() const {
  return Control()->Tag() == 5555 ||
         SkinData()->Options().Contains(xoTransparent);
}

// The order of the tests decides: a disabled button that is also down gives frame 3 here, while
// GlyphNumber looks at "Down" first and gives cell 4.
int TSkinSpeedButton::FrameIndex() const {
  if (!Control()) return 1;
  if (!PropIsTrue("Enabled")) return 3;
  if (pressed_ || PropIsTrue("Down")) return 2;
  if (hot_) return 4;
  return 1;
}

int TSkinSpeedButton::GlyphNumber() const {
  if (!Control()) return 1;
  if (PropIsTrue("Down")) return 4;
  if (pressed_) return 3;
  if (!PropIsTrue("Enabled")) return 2;
  return 1;
}

bool TSkinSpeedButton::BeforeMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::BeforeMessage(m);
  switch (m.Msg) {
    case WM_PAINT: {
      if (m.WParam) {
        const RECT r{0, 0, Control()->Width(), Control()->Height()};
        auto* canvas = static_cast<TControlCanvas*>(
            static_cast<TGraphicControl*>(Control())->Canvas());
        canvas->PaintOn(reinterpret_cast<HDC>(m.WParam),
                        [&] { PaintControl(canvas->Handle(), r); });
      }
      m.Result = 1;
      return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The control handles the press first, so PaintNow already sees any property it changes.
      // Returning false afterwards keeps the default handling from running a second time.
      CallDefault(m);
      pressed_ = true;
      PaintNow();
      return false;
    default:
      return TSkinControl::BeforeMessage(m);
  }
}

void TSkinSpeedButton::AfterMessage(TMessage& m) {
  if (KeepsOwnLook()) return TSkinControl::AfterMessage(m);
  switch (m.Msg) {
    case CM_MOUSEENTER:
      hot_ = true;
      PaintNow();
      break;
    case CM_MOUSELEAVE:
      hot_ = false;
      // A press dragged off the button loses its pressed look at once, without waiting for
      // WM_LBUTTONUP.
      pressed_ = false;
      if (Control()->Visible()) PaintNow();
      break;
    case WM_KEYDOWN:
      if (m.WParam == VK_SPACE) {
        pressed_ = true;
        PaintNow();
      }
      break;
    case WM_KEYUP:
      if (m.WParam == VK_SPACE) {
        pressed_ = false;
        PaintNow();
      }
      break;
    case WM_LBUTTONUP:
      pressed_ = false;
      PaintNow();
      break;
    case CM_FOCUSCHANGED:
    case CM_ENABLEDCHANGED:
    case WM_ENABLE:
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinSpeedButton::PaintNow() {
  if (painting_ || KeepsOwnLook()) return;
  auto* control = dynamic_cast<TGraphicControl*>(Control());
  if (!control || !control->Showing()) return;
  // A paint asked for while one runs is dropped.
  painting_ = true;
  TCanvas* canvas = control->Canvas();
  canvas->Lock();
  if (HDC dc = canvas->Handle())
    PaintControl(dc, RECT{0, 0, control->Width(), control->Height()});
  canvas->Unlock();
  // Gives the device context back after each paint instead of holding it until the next. The cast
  // relies on a graphic control's canvas being a TControlCanvas.
  static_cast<TControlCanvas*>(canvas)->FreeHandle();
  painting_ = false;
}

void TSkinSpeedButton::PaintWindow(HDC) { PaintNow(); }

void TSkinSpeedButton::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  TControl* c = Control();
  TDataSkinButton& element = SkinData()->Skin().Buttons();
  const int frame = FrameIndex();
  const bool enabled = PropIsTrue("Enabled");

  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  buffer.SetSize(w, h);
  HDC bdc = buffer.Canvas()->Handle();
  const RECT all{0, 0, w, h};
  if (Transparent())
    PaintParentBackground(c, bdc);
  else
    FillFace(bdc, all);
  // A flat button shows its frame only under the mouse or pressed.
  if (pressed_ || hot_ || !PropIsTrue("Flat"))
    DrawElement(bdc, all, element, frame);

  auto* glyph = dynamic_cast<TBitmap*>(
      GetObjectProp(*c, "Glyph", TBitmap::StaticClass()));
  if (glyph && glyph->Empty()) glyph = nullptr;
  // Clamping to 1..4 also keeps the division below from dividing by zero. A glyph 64 pixels wide
  // with NumGlyphs 4 has cells 16 wide.
  const int num_glyphs =
      int(std::clamp<int64_t>(GetOrdProp(*c, "NumGlyphs"), 1, 4));
  const SIZE gsize =
      glyph ? SIZE{glyph->Width() / num_glyphs, glyph->Height()} : SIZE{0, 0};
  const TButtonLayout layout = ButtonLayoutByName(GetPropValue(*c, "Layout"));
  HGDIOBJ old_font = SelectObject(bdc, c->Font()->Handle());
  const std::u16string caption =
      ButtonCaptionLines(AnsiToWide(GetPropValue(*c, "Caption")));
  // The space the caption may fill once the glyph is set aside. With w = 100 and a 16-pixel glyph
  // at the left or right, room runs from 2 to 98 - 18 = 80. It serves for measuring; the text's
  // position comes from ButtonGlyphLayout.
  RECT room{2, 2, w - 2, h - 2};
  if (layout == blGlyphLeft || layout == blGlyphRight)
    room.right -= gsize.cx + 2;
  else
    room.bottom -= gsize.cy + 2;
  const SIZE tsize = MeasureButtonCaption(bdc, caption, room);
  const TButtonGlyphPlace place = ButtonGlyphLayout(
      all, gsize, tsize, layout, int(GetOrdProp(*c, "Margin")),
      int(GetOrdProp(*c, "Spacing")),
      LowerCase(GetPropValue(*c, "Alignment")) == "tacenter");
  if (glyph) {
    // GlyphNumber can exceed num_glyphs, such as 4 for a button that is down with a one-cell
    // glyph, so SkinGlyphCell gets both numbers.
    std::unique_ptr<TBitmap> cell =
        SkinGlyphCell(glyph, num_glyphs, GlyphNumber());
    buffer.Canvas()->Draw(place.glyph.x, place.glyph.y, cell.get());
  }
  if (!caption.empty()) {
    const TColor colour = SkinButtonTextColour(SkinData(), frame, enabled);
    SetTextColor(bdc, ColorToRGB(colour));
    const int old_mode = SetBkMode(bdc, TRANSPARENT);
    RECT text = place.text;
    // DT_LEFT is zero, so a glyph at the left needs no flag of its own. DT_NOCLIP lets text that
    // outgrows its box show in full.
    UINT format = DT_WORDBREAK | DT_NOCLIP;
    if (layout == blGlyphRight) format |= DT_RIGHT;
    if (layout == blGlyphTop || layout == blGlyphBottom) format |= DT_CENTER;
    DrawTextW(bdc, caption.data(), int(caption.size()), &text, format);
    SetBkMode(bdc, old_mode);
  }
  // The control's font must not stay selected in the buffer's DC, which goes away with the buffer
  // when this method ends.
  SelectObject(bdc, old_font);
  BitBlt(dc, rect.left, rect.top, w, h, bdc, 0, 0, SRCCOPY);
}

}  // namespace qs
