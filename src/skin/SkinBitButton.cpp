/*
 * Paints two kinds of skinned button: one with a glyph and a caption, and one with a caption and a
 * drop-down arrow. Both compose the face, content and focus frame in an off-screen buffer and copy
 * it to the target in one step. What to draw is read by property name from the control when there
 * is one, and otherwise falls back on defaults and the window's text. The free functions above the
 * classes choose the layout, cut out the glyph cell and measure the caption.
 */
#include "skin/SkinBitButton.h"

#include <algorithm>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// The caption as the control publishes it, else the window's text.
std::u16string CaptionOf(TControl* control, std::u16string window_text) {
  if (control && IsPublishedProp(*control, "Caption"))
    return AnsiToWide(GetPropValue(*control, "Caption"));
  return window_text;
}

}  // namespace

// Letter case does not matter, and a name that matches none of the three, an empty one included,
// means the glyph stands on the left.
TButtonLayout ButtonLayoutByName(const std::string& name) {
  const std::string lower = LowerCase(name);
  if (lower == "blglyphright") return blGlyphRight;
  if (lower == "blglyphtop") return blGlyphTop;
  if (lower == "blglyphbottom") return blGlyphBottom;
  return blGlyphLeft;
}

std::unique_ptr<TBitmap> SkinGlyphCell(TBitmap* glyph, int num_glyphs,
                                       int number) {
  // The count is brought into 1 to 4 first. A cell the glyph does not have is replaced by the
  // first: with 2 cells, number 3 yields cell 1.
  num_glyphs = std::clamp(num_glyphs, 1, 4);
  std::unique_ptr<TBitmap> cell =
      GlyphCell(glyph, num_glyphs, number <= num_glyphs ? number : 1);
  // Number 2 is greyed even when the glyph brings a cell of its own for it. Greying changes the
  // background pixels too, so the transparent colour has to follow: a key of (255, 0, 255) becomes
  // 510 / 3 = 170 in each channel.
  if (number == 2 && !cell->Empty()) {
    const COLORREF key = ColorToRGB(cell->TransparentColor());
    Grayscale(cell.get());
    const int grey = (GetRValue(key) + GetGValue(key) + GetBValue(key)) / 3;
    cell->SetTransparentColor(TColor(RGB(grey, grey, grey)));
  }
  return cell;
}

// DT_CALCRECT draws nothing and writes the needed size into `room`, a copy, so the caller's
// rectangle stays as it was. The width passed in decides where lines break, and the font must
// already be selected in `dc`.
SIZE MeasureButtonCaption(HDC dc, std::u16string_view caption, RECT room) {
  if (caption.empty()) return SIZE{0, 0};
  DrawTextW(dc, caption.data(), int(caption.size()), &room,
            DT_WORDBREAK | DT_CALCRECT);
  return SIZE{room.right - room.left, room.bottom - room.top};
}

TSkinBitButton::TSkinBitButton(TComponent* owner) : TSkinButton(owner) {}
TSkinBitButton::~TSkinBitButton() = default;

void TSkinBitButton::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  const bool focused = GetFocus() == Window();
  const bool enabled = !(WindowLong(GWL_STYLE) & WS_DISABLED);
  const int frame = FrameIndex();
  // Face frames and glyph cells are numbered differently: frame 2 takes cell 3, frame 3 takes cell
  // 2, which SkinGlyphCell greys, and the remaining frames take cell 1.
  const int glyph_number = frame == 2 ? 3 : frame == 3 ? 2 : 1;

  TBitmap buffer;
  HDC bdc = PaintFace(buffer, w, h, frame);
  const RECT all{0, 0, w, h};

  // What the control says about its glyph.
  TControl* c = Control();
  TBitmap* glyph = nullptr;
  TGraphic* image = nullptr;
  TCustomImageList* images = nullptr;
  int num_glyphs = 1, image_index = -1, disabled_index = -1;
  int margin = -1, spacing = 4;
  TButtonLayout layout = blGlyphLeft;
  bool centred = false;
  if (c) {
    // A named image property replaces the usual Glyph and Images, which are then not even read.
    if (!image_property_.empty()) {
      image = dynamic_cast<TGraphic*>(
          GetObjectProp(*c, image_property_, TGraphic::StaticClass()));
    } else {
      glyph = dynamic_cast<TBitmap*>(
          GetObjectProp(*c, "Glyph", TBitmap::StaticClass()));
      images = dynamic_cast<TCustomImageList*>(
          GetObjectProp(*c, "Images", TCustomImageList::StaticClass()));
      // No cells at all counts as one, as fewer than none does.
      num_glyphs = int(std::max<int64_t>(GetOrdProp(*c, "NumGlyphs"), 1));
      image_index = int(GetOrdProp(*c, "ImageIndex"));
      disabled_index = int(GetOrdProp(*c, "DisabledIndex"));
    }
    margin = int(GetOrdProp(*c, "Margin"));
    spacing = int(GetOrdProp(*c, "Spacing"));
    layout = ButtonLayoutByName(GetPropValue(*c, "Layout"));
    centred = LowerCase(GetPropValue(*c, "Alignment")) == "tacenter";
  }
  // An empty picture counts as none. It then takes no room in the layout, and an empty glyph lets
  // the image list have its turn.
  if (glyph && glyph->Empty()) glyph = nullptr;
  if (image && image->Empty()) image = nullptr;
  SIZE gsize{0, 0};
  if (image) {
    gsize = SIZE{image->Width(), image->Height()};
  } else if (glyph) {
    // The glyph bitmap holds its cells side by side, so a width of 32 with 2 cells gives 16. The
    // count was raised to at least 1 above, which rules out a division by zero.
    gsize = SIZE{glyph->Width() / num_glyphs, glyph->Height()};
  } else if (images && image_index != -1) {
    gsize = SIZE{images->Width(), images->Height()};
  }

  TCanvas* canvas = buffer.Canvas();
  HGDIOBJ old_font = SelectObject(bdc, ButtonFont());
  const std::u16string caption = ButtonCaptionLines(CaptionOf(c, WindowText()));
  UINT format = DT_WORDBREAK;
  // The caption gets what is left beside or below the glyph. On a button 80 wide with a 16-pixel
  // glyph on the left, the right edge goes from 78 to 60, so lines break at a width of 58.
  RECT room{2, 2, w - 2, h - 2};
  if (layout == blGlyphLeft || layout == blGlyphRight)
    room.right -= gsize.cx + 2;
  else
    room.bottom -= gsize.cy + 2;
  // Has to come after the font is selected and before the placing, which needs the sizes of both
  // glyph and text.
  const SIZE tsize = MeasureButtonCaption(bdc, caption, room);
  const TButtonGlyphPlace place =
      ButtonGlyphLayout(all, gsize, tsize, layout, margin, spacing, centred);
  if (layout == blGlyphRight) format |= DT_RIGHT;
  if (layout == blGlyphTop || layout == blGlyphBottom) format |= DT_CENTER;

  // The same order of preference as for gsize above, so the picture drawn is the one the layout
  // was made for.
  if (image) {
    canvas->Draw(place.glyph.x, place.glyph.y, image);
  } else if (glyph) {
    std::unique_ptr<TBitmap> cell =
        SkinGlyphCell(glyph, num_glyphs, glyph_number);
    canvas->Draw(place.glyph.x, place.glyph.y, cell.get());
  } else if (images) {
    // A disabled button uses its own index if it has one, else the normal one; an index of -1
    // draws nothing.
    const int index =
        enabled ? image_index
                : (disabled_index != -1 ? disabled_index : image_index);
    if (index != -1)
      images->Draw(canvas, place.glyph.x, place.glyph.y, index, enabled);
  }

  if (!caption.empty()) {
    SetTextColor(bdc, ColorToRGB(TextColour(frame, enabled)));
    const int old_mode = SetBkMode(bdc, TRANSPARENT);
    RECT text = place.text;
    // The text is broken with DT_WORDBREAK as it was when measured. DT_NOCLIP lets it run past its
    // rectangle instead of being cut.
    DrawTextW(bdc, caption.data(), int(caption.size()), &text,
              format | DT_NOCLIP);
    SetBkMode(bdc, old_mode);
    // The frame lies 2 pixels outside the text on every side, so a button without a caption shows
    // none.
    if (focused && !SkinData()->Options().Contains(xoNoFocusRect)) {
      RECT f = place.text;
      InflateRect(&f, 2, 2);
      DrawFocusRect(bdc, &f);
    }
  }
  // The former font goes back in before `buffer`, and the DC with it, is destroyed at the end of
  // the method.
  SelectObject(bdc, old_font);
  BitBlt(dc, rect.left, rect.top, w, h, bdc, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------- menu button

TSkinMenuButton::TSkinMenuButton(TComponent* owner) : TSkinButton(owner) {}

// Frame 5 becomes 4 while the button has the focus; other frames pass through unchanged.
int TSkinMenuButton::MenuFrameIndex() const {
  const int frame = FrameIndex();
  return frame == 5 && GetFocus() == Window() ? 4 : frame;
}

void TSkinMenuButton::PaintControl(HDC dc, const RECT& rect) {
  if (KeepsOwnLook()) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  // A strip at the right edge reserved for the arrow; the caption is measured and centred in the
  // rest.
  constexpr int kArrowArea = 17;
  const bool focused = GetFocus() == Window();
  const bool enabled = !(WindowLong(GWL_STYLE) & WS_DISABLED);
  const int frame = MenuFrameIndex();

  TBitmap buffer;
  HDC bdc = PaintFace(buffer, w, h, frame);

  HGDIOBJ old_font = SelectObject(bdc, ButtonFont());
  const std::u16string caption =
      ButtonCaptionLines(CaptionOf(Control(), WindowText()));
  if (!caption.empty()) {
    // The first DrawTextW only measures, giving the size of the wrapped caption for the centring
    // below.
    RECT measured{2, 2, w - kArrowArea - 2, h - 2};
    DrawTextW(bdc, caption.data(), int(caption.size()), &measured,
              DT_WORDBREAK | DT_CALCRECT);
    const int tw = measured.right - measured.left;
    const int th = measured.bottom - measured.top;
    // For a button of 100 by 25 and a text of 40 by 13, x is (100 - 17 - 40) / 2 + 2 = 23 and y is
    // (25 - 13 + 1) / 2 = 6. The added 1 rounds an odd remainder down the button, not up.
    const int x = (w - kArrowArea - tw) / 2 + 2, y = (h - th + 1) / 2;
    RECT text{x, y, x + tw, y + th};
    SetTextColor(bdc, ColorToRGB(TextColour(frame, enabled)));
    const int old_mode = SetBkMode(bdc, TRANSPARENT);
    DrawTextW(bdc, caption.data(), int(caption.size()), &text,
              DT_WORDBREAK | DT_NOCLIP);
    SetBkMode(bdc, old_mode);
    if (focused && !SkinData()->Options().Contains(xoNoFocusRect)) {
      // `text` has been drawn by now, so it can be enlarged in place for the focus frame.
      InflateRect(&text, 2, 2);
      DrawFocusRect(bdc, &text);
    }
  }
  SelectObject(bdc, old_font);

  // The drop-down arrow.
  const int y = h / 2 + 2;
  // A triangle with its tip down, tied to the right edge: at 100 by 25, y is 14, the tip lies at
  // (88, 14) and the upper corners at (85, 11) and (91, 11).
  const POINT arrow[] = {{w - 12, y}, {w - 15, y - 3}, {w - 9, y - 3}};
  TCanvas* canvas = buffer.Canvas();
  const TColor ink = enabled ? TColor(clWindowText) : TColor(clBtnShadow);
  // Brush and pen get the same colour because Polygon fills with one and outlines with the other.
  canvas->Brush()->SetColor(ink);
  canvas->Pen()->SetColor(ink);
  canvas->Polygon(arrow);
  // Copied last, so face, caption and arrow appear on the target together.
  BitBlt(dc, rect.left, rect.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

}  // namespace qs
