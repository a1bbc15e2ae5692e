/*
 * Draws a popup menu's items itself, with gradients, an image gutter and a second line of text
 * taken from each item's hint. A style selects a row of presets that LoadPreset copies into the
 * appearance object, and the measuring and drawing methods read their colours and margins from
 * there. InstallHandlers attaches these methods to the items, and DoPopup repeats that before the
 * menu opens. Measuring and drawing must agree on fonts and margins, since the size reported by
 * the one is the rectangle the other has to fill.
 */
#include "controls/OfficePopupMenu.h"

#include <algorithm>
#include <cmath>

#include "platform/framework/Forms.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

// Colours are written blue, green, red, with red in the lowest byte. The rows below are filled by
// position, so the order of the fields here must not change without them.
struct Preset {
  TColor g1s, g1e, g2s, g2e;
  uint8_t margin_x, margin_y, leading, gutter;
  TColor sep_back, sep_line, gutter_color, item_back, item_selected, font,
      font_disabled;
};

// Indexed by the numeric value of TMenuStyle, so the rows have to follow the order of that
// enumeration.
constexpr Preset kPresets[] = {
    {0xEFE8E4, 0xDEC5B8, 0xD8BAAB, 0xEFE8E4, 4, 2, 6, 26, 0xEEE7DD, 0xC5C5C5,
     0xEEEEE9, 0xFAFAFA, 0xE6D5CB, 0x6E1500, 0xDEC5D8},
    {0xEBFDFF, 0xABEBFF, 0x69D6FF, 0x96E4FF, 4, 2, 6, 36, 0xFFFFFF, 0xC5C5C5,
     0xF2DAC2, 0xFFFFFF, 0x800000, 0x800000, 0xC0C0C0},
    {0xEBFDFF, 0xABEBFF, 0x69D6FF, 0x96E4FF, 4, 2, 6, 36, 0xFFFFFF, 0xC5C5C5,
     0x676767, 0xFFFFFF, 0x464646, 0x464646, 0xC0C0C0},
    {0xEBFDFF, 0xABEBFF, 0x69D6FF, 0x96E4FF, 4, 2, 6, 36, 0xFFFFFF, 0xC5C5C5,
     0xE0E4E7, 0xFFFFFF, 0x4C535C, 0x4C535C, 0xC0C0C0},
    {0xF4F1EB, 0xF3EBDA, 0xF3EBDA, 0xF4F1EB, 2, 2, 2, 28, 0xE0E0E0, 0xFFFFFF,
     0xF0F0F0, 0xF0F0F0, clNone, 0x000000, 0xC0C0C0},
};

// The text's size by DrawTextA with DT_CALCRECT and `flags`; nothing for
// an empty text.
SIZE MeasureText(TCanvas* canvas, const std::string& text, UINT flags) {
  // A zero height here is what lets an item without a hint shrink to a single line.
  if (text.empty()) return SIZE{0, 0};
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT computes the rectangle and draws nothing. No word break is asked for, so the width
  // is that of the longest line.
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | flags);
  // The old font goes back because GDI cannot delete a font while it is selected, and the canvas
  // may replace its font at the next style change.
  SelectObject(dc, old);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void DrawText(TCanvas* canvas, const std::string& text, RECT r, UINT flags,
              TColor color) {
  if (text.empty()) return;
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  // Keeps the gradient or fill behind the letters visible.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(color));
  DrawTextA(dc, text.c_str(), int(text.size()), &r, flags);
  SelectObject(dc, old);
}

// Changes the canvas font for whatever follows, so callers set the weight they need before they
// measure or draw.
void SetBold(TCanvas* canvas, bool bold) {
  TFontStyles s = canvas->Font()->Style();
  if (bold)
    s.Include(fsBold);
  else
    s.Exclude(fsBold);
  canvas->Font()->SetStyle(s);
}

void FillSolid(TCanvas* canvas, const RECT& r, TColor color) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(r);
}

void VerticalLine(TCanvas* canvas, int x, int top, int bottom, TColor color) {
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(color);
  // LineTo leaves out its end point, so bottom is exclusive, just as in a RECT.
  canvas->MoveTo(x, top);
  canvas->LineTo(x, bottom);
}

void HorizontalLine(TCanvas* canvas, int y, int left, int right, TColor color) {
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(color);
  canvas->MoveTo(left, y);
  canvas->LineTo(right, y);
}

}  // namespace

// Paints rect as a row of solid bands, top to bottom for direction 0 and left to right otherwise.
// Does nothing for fewer than one step.
void GradientFill(HDC dc, const RECT& rect, int steps, int direction,
                  TColor start, TColor end) {
  if (steps < 1) return;
  COLORREF s = ColorToRGB(start), e = ColorToRGB(end);
  double step[3];
  for (int c = 0; c < 3; ++c)
    step[c] =
        (double((e >> (8 * c)) & 0xFF) - double((s >> (8 * c)) & 0xFF)) / steps;
  // Kept as a fraction: a 20 pixel rectangle in 256 steps has bands of 0.078 pixels, and rounding
  // that early would lose the whole area.
  const double size =
      double(direction == 0 ? rect.bottom - rect.top : rect.right - rect.left) /
      steps;
  for (int i = 0; i < steps; ++i) {
    int channel[3];
    // Using i + 1 makes the last band exactly the end colour. A channel from 228 to 184 in 256
    // steps changes by -0.171875 each, so band 127 gets 228 - 22 = 206.
    for (int c = 0; c < 3; ++c)
      channel[c] =
          int((s >> (8 * c)) & 0xFF) + int(std::nearbyint((i + 1) * step[c]));
    HBRUSH brush = CreateSolidBrush(RGB(channel[0], channel[1], channel[2]));
    // Each band ends where the next begins, since both come from the same rounded product, so
    // there are no gaps. When there are more steps than pixels, many bands are empty and paint
    // nothing.
    int from = int(std::nearbyint(i * size)),
        to = int(std::nearbyint((i + 1) * size));
    RECT band =
        direction == 0
            ? RECT{rect.left, rect.top + from, rect.right, rect.top + to}
            : RECT{rect.left + from, rect.top, rect.left + to, rect.bottom};
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
}

// Copies field by field, so a new appearance field has to be added here and in LoadPreset. A
// source of another type, or null, goes to the inherited method.
void TMenuAppearance::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TMenuAppearance*>(source)) {
    gradient1_start_ = other->gradient1_start_;
    gradient1_end_ = other->gradient1_end_;
    gradient2_start_ = other->gradient2_start_;
    gradient2_end_ = other->gradient2_end_;
    margin_x_ = other->margin_x_;
    margin_y_ = other->margin_y_;
    separator_leading_ = other->separator_leading_;
    gutter_width_ = other->gutter_width_;
    separator_background_ = other->separator_background_;
    separator_line_ = other->separator_line_;
    gutter_color_ = other->gutter_color_;
    item_background_ = other->item_background_;
    item_selected_ = other->item_selected_;
    font_color_ = other->font_color_;
    font_disabled_ = other->font_disabled_;
    return;
  }
  TPersistent::Assign(source);
}

void TMenuAppearance::LoadPreset(TMenuStyle style) {
  // The bounds match the five rows of kPresets: a style value of 7 uses row 4, a negative one row
  // 0.
  const Preset& p = kPresets[std::clamp(int(style), 0, 4)];
  gradient1_start_ = p.g1s;
  gradient1_end_ = p.g1e;
  gradient2_start_ = p.g2s;
  gradient2_end_ = p.g2e;
  margin_x_ = p.margin_x;
  margin_y_ = p.margin_y;
  separator_leading_ = p.leading;
  gutter_width_ = p.gutter;
  separator_background_ = p.sep_back;
  separator_line_ = p.sep_line;
  gutter_color_ = p.gutter_color;
  item_background_ = p.item_back;
  item_selected_ = p.item_selected;
  font_color_ = p.font;
  font_disabled_ = p.font_disabled;
}

TOfficePopupMenu::TOfficePopupMenu(TComponent* owner)
    : TPopupMenu(owner), appearance_(std::make_unique<TMenuAppearance>()) {
  appearance_->LoadPreset(msDefault);
}

TOfficePopupMenu::~TOfficePopupMenu() = default;

void TOfficePopupMenu::PublishProperties(TPublished<TOfficePopupMenu>& p) {
  p.Boolean("OfficeDesign", &TOfficePopupMenu::OfficeDesign,
            &TOfficePopupMenu::SetOfficeDesign);
  p.Enumeration("Style", kMenuStyleNames, &TOfficePopupMenu::Style,
                &TOfficePopupMenu::SetStyle);
}

void TOfficePopupMenu::SetOfficeDesign(bool v) {
  // Takes effect on the present items at once; DoPopup applies the stored flag again to items
  // added later.
  office_design_ = v;
  if (v)
    InstallHandlers();
  else
    RemoveHandlers();
}

void TOfficePopupMenu::SetAppearance(TMenuAppearance* appearance) {
  // The menu keeps its own object and copies the values, so the caller still owns what it passed.
  // Null and the menu's own object are ignored.
  if (appearance && appearance != appearance_.get())
    appearance_->Assign(appearance);
}

void TOfficePopupMenu::SetStyle(TMenuStyle v) {
  style_ = v;
  // Overwrites the whole appearance, including colours and margins set one by one before.
  appearance_->LoadPreset(v);
}

void TOfficePopupMenu::PopupAtCursor() {
  // Stays at the screen's origin if the cursor position cannot be read.
  POINT p{};
  if (Mouse)
    p = Mouse->CursorPos();
  else
    GetCursorPos(&p);
  Popup(p.x, p.y);
}

void TOfficePopupMenu::DoPopup() {
  // Repeated at each opening, because items may have been added, or captions changed to or from a
  // separator, since the last time.
  if (office_design_)
    InstallHandlers();
  else
    RemoveHandlers();
  TPopupMenu::DoPopup();
}

void TOfficePopupMenu::InstallHandlers() {
  SetOwnerDraw(true);
  // Only the menu's own items: items of sub-menus keep the standard look.
  for (int i = 0; i < Items()->Count(); ++i) {
    TMenuItem* item = Items()->Items(i);
    // The choice is made from the caption as it is now; an item that becomes a separator
    // afterwards keeps the wrong pair of handlers until the next install.
    if (item->Caption() == "-") {
      // The handler is stored in the item it captures, but it also holds this menu, whose
      // appearance it reads on each call. Handlers set on the item elsewhere are replaced.
      item->OnMeasureItem = [this, item](TObject*, TCanvas* c, int& w, int& h) {
        MeasureSeparator(item, c, w, h);
      };
      item->OnDrawItem = [this, item](TObject*, TCanvas* c, RECT r, bool) {
        DrawSeparator(item, c, r);
      };
    } else {
      item->OnMeasureItem = [this, item](TObject*, TCanvas* c, int& w, int& h) {
        MeasureItem(item, c, w, h);
      };
      item->OnDrawItem = [this, item](TObject*, TCanvas* c, RECT r,
                                      bool selected) {
        DrawItem(item, c, r, selected);
      };
    }
  }
}

void TOfficePopupMenu::RemoveHandlers() {
  SetOwnerDraw(false);
  for (int i = 0; i < Items()->Count(); ++i) {
    // Clears the handlers whoever set them, so an item's own drawing does not survive switching
    // the design off.
    Items()->Items(i)->OnMeasureItem = nullptr;
    Items()->Items(i)->OnDrawItem = nullptr;
  }
}

void TOfficePopupMenu::MeasureItem(TMenuItem* item, TCanvas* canvas, int& width,
                                   int& height) {
  const TMenuAppearance& a = *appearance_;
  constexpr UINT kFlags = DT_EXTERNALLEADING;
  // Caption and shortcut are measured bold and the hint in normal weight, exactly as DrawItem
  // paints them; a mismatch would cut the text off.
  SetBold(canvas, true);
  SIZE caption = MeasureText(canvas, item->Caption(), kFlags);
  int wc = caption.cx;
  // The shortcut shares the caption's line, with two margins kept free between them.
  if (std::string keys = ShortCutToText(item->ShortCut()); !keys.empty())
    wc += MeasureText(canvas, keys, kFlags).cx + 2 * a.MarginX();
  SetBold(canvas, false);
  SIZE hint = MeasureText(canvas, item->Hint(), kFlags);
  // With margins of 4 and 2 and a gutter of 26, a caption of 60, a shortcut of 40 and a hint of 90
  // give max(90, 108) + 8 = 116, or 142 with images. Line heights of 15 and 13 give a height of 8
  // + 15 + 13 = 36.
  width = std::max<int>(hint.cx, wc) + 2 * a.MarginX();
  if (item->GetImageList()) width += a.GutterWidth();
  height = 4 * a.MarginY() + caption.cy + hint.cy;
}

void TOfficePopupMenu::MeasureSeparator(TMenuItem* item, TCanvas* canvas,
                                        int& width, int& height) {
  const TMenuAppearance& a = *appearance_;
  if (item->Hint().empty()) {
    // A plain separator needs just a few rows, as DrawSeparator puts its lines in the bottom two.
    // The width is a token value that wider items outgrow.
    width = 10;
    height = 4;
    return;
  }
  SetBold(canvas, true);
  SIZE s = MeasureText(canvas, item->Hint(), DT_EXTERNALLEADING);
  // The leading is added even without images, when DrawSeparator does not use it, so the heading
  // fits in both cases.
  width = s.cx + 2 * a.MarginX() + a.SeparatorLeading();
  height = s.cy + 4 * a.MarginY();
}

// Paints in layers: background, gutter, selection, then text and image. The selection covers the
// gutter too, so the text has to come after it.
void TOfficePopupMenu::DrawItem(TMenuItem* item, TCanvas* canvas, RECT r,
                                bool selected) {
  const TMenuAppearance& a = *appearance_;
  TCustomImageList* images = item->GetImageList();
  SetBold(canvas, true);
  // Measured in bold as in MeasureItem, since it decides where the hint line starts.
  const int hc = MeasureText(canvas, item->Caption(), DT_EXTERNALLEADING).cy;
  FillSolid(canvas, r, a.ItemBackgroundColor());
  if (images) {
    FillSolid(canvas, RECT{r.left, r.top, a.GutterWidth(), r.bottom},
              a.GutterColor());
    VerticalLine(canvas, a.GutterWidth(), r.top, r.bottom,
                 a.SeparatorLineColor());
  }
  if (selected) {
    HDC dc = canvas->Handle();
    HRGN clip = CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, 3, 3);
    SelectClipRgn(dc, clip);
    if (!item->Hint().empty()) {
      // The first gradient ends where the hint begins: a caption 15 high with a vertical margin of
      // 2 gives it 19 pixels, and the second gradient fills the rest.
      RECT top{r.left, r.top, r.right, r.top + hc + 2 * a.MarginY()};
      RECT rest{r.left, top.bottom, r.right, r.bottom};
      GradientFill(dc, top, 256, 0, a.Gradient1Start(), a.Gradient1End());
      GradientFill(dc, rest, 256, 0, a.Gradient2Start(), a.Gradient2End());
    } else {
      GradientFill(dc, r, 256, 0, a.Gradient1Start(), a.Gradient1End());
    }
    // The clip must be lifted before the text is drawn. The device context works with a copy of
    // the region, so the handle is still ours to delete.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    // With a clear brush RoundRect draws the outline alone and leaves the gradient inside it.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(a.SeparatorLineColor());
    canvas->RoundRect(r.left, r.top, r.right, r.bottom, 3, 3);
  }
  canvas->Brush()->SetStyle(bsClear);
  const TColor color = item->Enabled() ? a.FontColor() : a.FontDisabledColor();
  const int left = r.left + a.MarginX() + (images ? a.GutterWidth() : 0);
  const int right = r.right - a.MarginX();
  SetBold(canvas, true);
  DrawText(canvas, item->Caption(),
           RECT{left, r.top + a.MarginY(), right, r.bottom}, DT_EXTERNALLEADING,
           color);
  // Uses the caption's rectangle but is aligned to its right side; the width from MeasureItem
  // keeps the two apart.
  if (std::string keys = ShortCutToText(item->ShortCut()); !keys.empty())
    DrawText(canvas, keys, RECT{left, r.top + a.MarginY(), right, r.bottom},
             DT_EXTERNALLEADING | DT_RIGHT, color);
  SetBold(canvas, false);
  // Of the four vertical margins in the measured height, one lies above the caption, one between
  // caption and hint, and two remain below.
  DrawText(canvas, item->Hint(),
           RECT{left, r.top + hc + 2 * a.MarginY(), right, r.bottom},
           DT_EXTERNALLEADING, color);
  // A negative index means the item has no image, though the gutter is still painted so the column
  // stays unbroken.
  if (images && item->ImageIndex() >= 0)
    images->Draw(canvas, r.left + a.MarginX(), r.top + a.MarginY(),
                 item->ImageIndex(), true);
}

void TOfficePopupMenu::DrawSeparator(TMenuItem* item, TCanvas* canvas, RECT r) {
  const TMenuAppearance& a = *appearance_;
  TCustomImageList* images = item->GetImageList();
  FillSolid(canvas, r, a.SeparatorBackgroundColor());
  // In a separator 4 rows high this is the third row; the last row takes the item colour and
  // blends into the item below.
  HorizontalLine(canvas, r.bottom - 2, r.left, r.right, a.SeparatorLineColor());
  HorizontalLine(canvas, r.bottom - 1, r.left, r.right,
                 a.ItemBackgroundColor());
  if (!item->Hint().empty()) {
    canvas->Brush()->SetStyle(bsClear);
    SetBold(canvas, true);
    // The heading is moved in by the leading and not by the gutter width, so it starts left of the
    // items' captions.
    RECT t{r.left + a.MarginX() + (images ? a.SeparatorLeading() : 0), r.top,
           r.right - a.MarginX(), r.bottom};
    // DT_VCENTER works only together with DT_SINGLELINE, so a line break in the hint does not
    // start a new line here.
    DrawText(canvas, item->Hint(), t,
             DT_EXTERNALLEADING | DT_SINGLELINE | DT_VCENTER, a.FontColor());
  } else if (images) {
    // Painted over both lines, so the gutter runs on through a plain separator from the item above
    // to the one below.
    FillSolid(canvas, RECT{r.left, r.top, a.GutterWidth(), r.bottom},
              a.GutterColor());
    VerticalLine(canvas, a.GutterWidth(), r.top, r.bottom,
                 a.SeparatorLineColor());
  }
}

}  // namespace qs
