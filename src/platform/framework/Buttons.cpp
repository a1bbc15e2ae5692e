/*
 * Paints push buttons that show a picture and a caption together. TBitBtn is drawn by its
 * CN_DRAWITEM handler, with the pressed and focus state handed to it, while TSpeedButton follows
 * the mouse messages itself and draws in Paint. Both cut one cell out of the glyph with GlyphCell
 * and pass it to PaintGlyphAndCaption, which measures the caption and has ButtonGlyphLayout place
 * the two parts. Setters store a value and ask for a repaint, so the change shows at the next
 * drawing. Speed buttons with the same nonzero group index under one parent act as a group.
 */
#include "platform/framework/Buttons.h"

#include <algorithm>

#include "platform/ctrls/Button.h"
#include "platform/framework/Messages.h"

namespace qs {

// Places both parts along the layout direction, where -1 for `margin` or `spacing` means work it
// out. With a face 75 wide, a glyph of 16 and a text of 30, margin -1 and spacing 4 centre the
// pair: margin (75 - 50) / 2 = 12, text at 32. With both at -1 the free 29 is split in three:
// glyph at 9, text at 34. With margin 5 and spacing -1 the gap is half of what remains, 12.
// `centred` makes a given margin count as -1.
TButtonGlyphPlace ButtonGlyphLayout(const RECT& face, SIZE glyph, SIZE text,
                                    TButtonLayout layout, int margin,
                                    int spacing, bool centred) {
  const bool across = layout == blGlyphLeft || layout == blGlyphRight;
  const int w = face.right - face.left, h = face.bottom - face.top;
  TButtonGlyphPlace place;
  // Across the layout direction each part is centred on its own.
  if (across) {
    // The added 1 rounds an odd remainder up: a 16-high glyph on a 25-high face starts at 5.
    place.glyph.y = face.top + (h - glyph.cy + 1) / 2;
    place.text.top = face.top + (h - text.cy + 1) / 2;
  } else {
    place.glyph.x = face.left + (w - glyph.cx + 1) / 2;
    place.text.left = face.left + (w - text.cx + 1) / 2;
  }
  // A part on its own needs no gap. Zero also replaces a spacing of -1, so with margin -1 the
  // single part lands in the middle and not a third of the way in.
  if (glyph.cx == 0 || text.cx == 0) spacing = 0;
  const int extent = across ? w : h;
  const int g = across ? glyph.cx : glyph.cy;
  const int t = across ? text.cx : text.cy;
  if (margin != -1 && !centred) {
    if (spacing == -1) spacing = (extent - margin - g - t) / 2;
  } else if (spacing != -1) {
    margin = (extent - (g + spacing + t)) / 2;
  } else {
    margin = (extent - (g + t)) / 3;
    spacing = margin;
  }
  switch (layout) {
    case blGlyphLeft:
      place.glyph.x = face.left + margin;
      place.text.left = place.glyph.x + g + spacing;
      break;
    case blGlyphRight:
      // For the right and bottom layouts the margin counts from the far edge, and the text is
      // placed back from the glyph.
      place.glyph.x = face.left + extent - margin - g;
      place.text.left = place.glyph.x - spacing - t;
      break;
    case blGlyphTop:
      place.glyph.y = face.top + margin;
      place.text.top = place.glyph.y + g + spacing;
      break;
    case blGlyphBottom:
      place.glyph.y = face.top + extent - margin - g;
      place.text.top = place.glyph.y - spacing - t;
      break;
  }
  place.text.right = place.text.left + text.cx;
  place.text.bottom = place.text.top + text.cy;
  return place;
}

// Cells lie side by side and count from 1: in a 64-wide strip of four, index 3 copies the 16
// columns from x = 32. The result is never null, but it is empty when there is no glyph to cut.
std::unique_ptr<TBitmap> GlyphCell(TBitmap* glyph, int num_glyphs, int index) {
  auto cell = std::make_unique<TBitmap>();
  if (!glyph || glyph->Empty()) return cell;
  num_glyphs = std::clamp(num_glyphs, 1, 4);
  // A glyph without a cell for the wanted state shows its first one, so callers can ask for any
  // state.
  if (index < 1 || index > num_glyphs) index = 1;
  const int w = glyph->Width() / num_glyphs, h = glyph->Height();
  if (w <= 0 || h <= 0) return cell;
  cell->SetPixelFormat(pf24bit);
  cell->SetSize(w, h);
  BitBlt(cell->Canvas()->Handle(), 0, 0, w, h, glyph->Canvas()->Handle(),
         (index - 1) * w, 0, SRCCOPY);
  // The colour comes from the whole strip, not from the cell, so all states leave out the same one
  // even where a cell's own corner differs.
  cell->SetTransparentColor(glyph->TransparentColor());
  cell->SetTransparent(true);
  return cell;
}

void TButtonGlyph::SetGlyph(TBitmap* glyph) {
  if (glyph)
    glyph_.Assign(glyph);
  else
    glyph_.SetHandle(nullptr);
}

// Keeping the count at 1 or more also protects the division in CellSize.
void TButtonGlyph::SetNumGlyphs(int n) { num_glyphs_ = std::clamp(n, 1, 4); }

SIZE TButtonGlyph::CellSize() const {
  if (glyph_.Empty()) return SIZE{0, 0};
  return SIZE{glyph_.Width() / num_glyphs_, glyph_.Height()};
}

namespace {

// The caption as DrawText lays it out word-wrapped in `room`.
SIZE MeasureCaption(HDC dc, std::u16string_view text, const RECT& room) {
  if (text.empty()) return SIZE{0, 0};
  RECT r = room;
  // DT_CALCRECT only measures and writes the size into `r`. The result depends on the font
  // selected in `dc`, so callers select theirs before painting.
  DrawTextW(dc, text.data(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Glyph and caption on a face: the caption is measured in the face less 2
// on every side, less the glyph beside (or above) it.
void PaintGlyphAndCaption(HDC dc, const RECT& face, TBitmap* cell,
                          std::u16string_view caption, TButtonLayout layout,
                          int margin, int spacing, bool enabled) {
  const SIZE glyph =
      cell && !cell->Empty() ? SIZE{cell->Width(), cell->Height()} : SIZE{0, 0};
  RECT room = face;
  InflateRect(&room, -2, -2);
  if (layout == blGlyphLeft || layout == blGlyphRight)
    room.right -= glyph.cx + 2;
  else
    room.bottom -= glyph.cy + 2;
  const SIZE text = MeasureCaption(dc, caption, room);
  const TButtonGlyphPlace place =
      ButtonGlyphLayout(face, glyph, text, layout, margin, spacing);
  if (glyph.cx > 0) {
    TCanvas canvas;
    // The canvas merely borrows the caller's device context and lets go of it again before it is
    // destroyed.
    canvas.SetHandle(dc);
    canvas.Draw(place.glyph.x, place.glyph.y, cell);
    canvas.SetHandle(nullptr);
  }
  if (!caption.empty()) {
    // The face must show through behind the letters. Mode and colour are put back afterwards
    // because the device context belongs to the caller.
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(
        dc, ColorToRGB(enabled ? TColor(clBtnText) : TColor(clGrayText)));
    RECT r = place.text;
    // Word breaking has to match MeasureCaption, or the lines would not fit the measured
    // rectangle. Wrapped lines are centred only when the glyph is above or below them.
    UINT format = DT_WORDBREAK | DT_NOCLIP;
    if (layout == blGlyphTop || layout == blGlyphBottom) format |= DT_CENTER;
    DrawTextW(dc, caption.data(), int(caption.size()), &r, format);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
  }
}

}  // namespace

// ---------------------------------------------------------------- TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}
TBitBtn::~TBitBtn() = default;

void TBitBtn::PublishProperties(TPublished<TBitBtn>& p) {
  p.Object("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
  // Setting the glyph can overwrite this count, so a count meant to differ from the guess has to
  // be set after the glyph.
  p.Ordinal("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
  p.Enumeration("Layout", kButtonLayoutNames, &TBitBtn::Layout,
                &TBitBtn::SetLayout);
  p.Ordinal("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
  p.Ordinal("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
  p.Object("Images", &TBitBtn::Images, &TBitBtn::SetImages);
  p.Ordinal("ImageIndex", &TBitBtn::ImageIndex, &TBitBtn::SetImageIndex);
  p.Ordinal("DisabledIndex", &TBitBtn::DisabledIndex,
            &TBitBtn::SetDisabledIndex);
}

// Before the window exists there is nothing to repaint; the stored values are read when the face
// is first drawn.
void TBitBtn::Changed() {
  if (HandleAllocated()) Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* glyph) {
  // The guess below assumes square cells: 64 by 16 gives four, while 100 by 16 does not divide
  // evenly and keeps the previous count.
  glyph_.SetGlyph(glyph);
  // A glyph that shows more than one cell says how many it holds.
  if (glyph && !glyph->Empty() && glyph->Height() > 0 &&
      glyph->Width() % glyph->Height() == 0)
    glyph_.SetNumGlyphs(std::clamp(glyph->Width() / glyph->Height(), 1, 4));
  Changed();
}
void TBitBtn::SetNumGlyphs(int n) {
  glyph_.SetNumGlyphs(n);
  Changed();
}
void TBitBtn::SetLayout(TButtonLayout v) {
  layout_ = v;
  Changed();
}
void TBitBtn::SetMargin(int v) {
  // -1 is the lowest value with a meaning: ButtonGlyphLayout then works the distance out.
  margin_ = std::max(v, -1);
  Changed();
}
void TBitBtn::SetSpacing(int v) {
  spacing_ = std::max(v, -1);
  Changed();
}
// The list is not owned. Registering for its free notification lets Notification clear the pointer
// when the list goes away, and the old list is unregistered first so that it no longer reports
// here.
void TBitBtn::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
  Changed();
}
void TBitBtn::SetImageIndex(int v) {
  image_index_ = v;
  Changed();
}
void TBitBtn::SetDisabledIndex(int v) {
  // A negative value means no separate picture: DrawFace then draws the normal image with its
  // enabled flag off.
  disabled_index_ = v;
  Changed();
}

void TBitBtn::Notification(TComponent* component, TOperation operation) {
  TButton::Notification(component, operation);
  // Without this, DrawFace would go on using a destroyed list.
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TBitBtn::CreateParams(TCreateParams& params) {
  TButton::CreateParams(params);
  // The face is ours; the standard button keeps the pressing and focus.
  params.Style = (params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TBitBtn::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case BM_SETSTYLE:
      // Being the default must not turn the face back into a plain one.
      m.WParam = BS_OWNERDRAW;
      break;
    case CN_DRAWITEM:
      DrawFace(*reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam));
      // Tells the sender that the item has been drawn; returning here keeps the message from
      // TButton.
      m.Result = 1;
      return;
    default:
      break;
  }
  TButton::Dispatch(m);
}

void TBitBtn::DrawFace(const DRAWITEMSTRUCT& di) {
  const bool pressed = di.itemState & ODS_SELECTED;
  const bool enabled = !(di.itemState & ODS_DISABLED) && Enabled();
  RECT face = di.rcItem;
  HDC dc = di.hDC;
  // A system brush, which must not be deleted.
  HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &face, brush);
  DrawFrameControl(dc, &face, DFC_BUTTON,
                   DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  // Only the contents shift while pressed. The focus rectangle further down starts from di.rcItem
  // again and stays in place.
  if (pressed) OffsetRect(&face, 1, 1);

  std::unique_ptr<TBitmap> cell;
  if (!Glyph()->Empty()) {
    // Cell 2 is the disabled picture, 3 the pressed and 1 the normal one; disabled wins over
    // pressed. A glyph also takes precedence over the image list.
    cell = GlyphCell(Glyph(), NumGlyphs(), !enabled ? 2 : pressed ? 3 : 1);
  } else if (images_ && image_index_ >= 0) {
    const int index =
        !enabled && disabled_index_ >= 0 ? disabled_index_ : image_index_;
    cell = std::make_unique<TBitmap>();
    cell->SetPixelFormat(pf24bit);
    cell->SetSize(images_->Width(), images_->Height());
    TCanvas* c = cell->Canvas();
    // Fuchsia serves as the key colour: it has to fill the cell before the image is drawn, so that
    // whatever the image leaves uncovered drops out when the cell is painted.
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, cell->Width(), cell->Height()));
    images_->Draw(c, 0, 0, index, enabled);
    cell->SetTransparentColor(clFuchsia);
    cell->SetTransparent(true);
  }
  // Selected before the call because the caption is measured as well as drawn with it.
  HGDIOBJ old_font = SelectObject(dc, Font()->Handle());
  PaintGlyphAndCaption(dc, face, cell.get(), Utf8ToUtf16(Caption()), layout_,
                       margin_, spacing_, enabled);
  SelectObject(dc, old_font);
  if (di.itemState & ODS_FOCUS) {
    RECT f = di.rcItem;
    InflateRect(&f, -4, -4);
    DrawFocusRect(dc, &f);
  }
}

// ---------------------------------------------------------------- TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 23, 22);
  // The click is ours: it comes on the release over the button, after the
  // group has been told.
  ControlStyle().Exclude(csClickEvents);
}
TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::PublishProperties(TPublished<TSpeedButton>& p) {
  p.String(
      "Caption", [](TSpeedButton& c) { return c.Caption(); },
      [](TSpeedButton& c, std::string v) { c.SetCaption(v); });
  p.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  p.Ordinal("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
  p.Enumeration("Layout", kButtonLayoutNames, &TSpeedButton::Layout,
                &TSpeedButton::SetLayout);
  p.Ordinal("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
  p.Ordinal("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
  p.Ordinal("GroupIndex", &TSpeedButton::GroupIndex,
            &TSpeedButton::SetGroupIndex);
  p.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
  p.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp,
            &TSpeedButton::SetAllowAllUp);
  p.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
}

void TSpeedButton::SetGlyph(TBitmap* glyph) {
  glyph_.SetGlyph(glyph);
  if (glyph && !glyph->Empty() && glyph->Height() > 0 &&
      glyph->Width() % glyph->Height() == 0)
    glyph_.SetNumGlyphs(std::clamp(glyph->Width() / glyph->Height(), 1, 4));
  Invalidate();
}
void TSpeedButton::SetNumGlyphs(int n) {
  glyph_.SetNumGlyphs(n);
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout v) {
  layout_ = v;
  Invalidate();
}
void TSpeedButton::SetMargin(int v) {
  margin_ = std::max(v, -1);
  Invalidate();
}
void TSpeedButton::SetSpacing(int v) {
  spacing_ = std::max(v, -1);
  Invalidate();
}
void TSpeedButton::SetFlat(bool v) {
  flat_ = v;
  Invalidate();
}
void TSpeedButton::SetAllowAllUp(bool v) {
  allow_all_up_ = v;
  // The group shares the setting.
  if (group_index_ == 0 || !Parent()) return;
  // The field is written directly. Going through the setter would make every sibling walk the
  // group in turn and call back here without end.
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        b && b != this && b->group_index_ == group_index_)
      b->allow_all_up_ = v;
}

void TSpeedButton::SetGroupIndex(int v) {
  group_index_ = v;
  // Group 0 means no group, and such a button cannot stay down.
  if (group_index_ == 0 && down_) {
    down_ = false;
    Invalidate();
  }
  // A button that is down when it joins a group releases the one that was down there.
  if (down_) GroupChanged();
}

void TSpeedButton::SetDown(bool v) {
  // Done before the comparison, so setting a button outside any group down changes nothing.
  if (group_index_ == 0) v = false;
  if (down_ == v) return;
  // A group whose buttons may not all be up keeps its down button down
  // until another one goes down.
  if (down_ && !allow_all_up_) return;
  down_ = v;
  Invalidate();
  if (down_) GroupChanged();
}

void TSpeedButton::GroupChanged() {
  if (group_index_ == 0 || !Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!b || b == this || b->group_index_ != group_index_ || !b->down_)
      continue;
    // SetDown would refuse to release a button in a group that may not be all up, so the field is
    // cleared here directly.
    b->down_ = false;
    b->Invalidate();
  }
}

void TSpeedButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message; treating it as a press lets fast
    // clicking count each time.
    case WM_LBUTTONDBLCLK:
      if (Enabled()) {
        pressed_ = true;
        Invalidate();
      }
      break;
    case WM_LBUTTONUP: {
      const bool was_pressed = pressed_;
      pressed_ = false;
      // The casts keep the sign when the pointer is left of or above the button: 0xFFFB is -5, not
      // 65531.
      const POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
      const RECT r = ClientRect();
      TGraphicControl::Dispatch(m);
      if (!was_pressed) return;
      Invalidate();
      // Releasing outside the button cancels the press, with no click and no change of the group.
      if (!PtInRect(&r, p)) return;
      if (group_index_ != 0) {
        // In a group that may not be all up, clicking the button that is down changes no state,
        // yet Click still follows.
        if (down_ && allow_all_up_) {
          down_ = false;
        } else if (!down_) {
          down_ = true;
          GroupChanged();
        }
      }
      // Comes after the group update, so a click handler already sees the new Down values.
      Click();
      return;
    }
    case CM_MOUSEENTER:
      mouse_in_ = true;
      if (Enabled()) Invalidate();
      break;
    case CM_MOUSELEAVE:
      mouse_in_ = false;
      if (Enabled()) Invalidate();
      break;
    case CM_ENABLEDCHANGED:
      // Drops a press in progress, so the later release does not count as a click.
      if (!Enabled()) pressed_ = false;
      Invalidate();
      break;
    default:
      break;
  }
  TGraphicControl::Dispatch(m);
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  RECT face = ClientRect();
  const bool sunk = pressed_ || down_;
  // A flat button at rest draws neither background nor edge, only glyph and caption; the frame
  // appears under the mouse or while sunk.
  if (!flat_ || sunk || (mouse_in_ && Enabled())) {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(face);
    RECT edge = face;
    DrawEdge(c->Handle(), &edge, sunk ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  if (sunk) OffsetRect(&face, 1, 1);
  // Cell 4 is for a button that stays down, and a press in progress shows 3 instead. GlyphCell
  // falls back to cell 1 when the strip is shorter.
  const int cell_index = !Enabled() ? 2 : pressed_ ? 3 : down_ ? 4 : 1;
  std::unique_ptr<TBitmap> cell = GlyphCell(Glyph(), NumGlyphs(), cell_index);
  HDC dc = c->Handle();
  HGDIOBJ old_font = SelectObject(dc, Font()->Handle());
  PaintGlyphAndCaption(dc, face, cell.get(), Utf8ToUtf16(Caption()), layout_,
                       margin_, spacing_, Enabled());
  SelectObject(dc, old_font);
}

}  // namespace qs
