/*
 * Paints a caption on the parent's window and, with AutoSize, fits the control to it. DoDrawText
 * serves both purposes: AdjustBounds calls it to measure on a memory DC and Paint calls it to
 * draw, so font and accelerator handling agree. Measuring waits until the label has a parent;
 * ParentChanged then catches up. Changes to the caption, wrapping or accelerator display measure
 * again before repainting.
 */
#include "platform/framework/Label.h"

#include "platform/core/CodePage.h"
#include "platform/framework/Forms.h"

namespace qs {

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  ControlStyle() += TControlStyle{csOpaque, csReplicatable};
  width_ = 65;
  height_ = 17;
  // With no parent yet, this only marks the bounds as pending, so the size set above stands for
  // now.
  SetAutoSize(true);
  SetParentColor(true);
}

void TCustomLabel::PublishProperties(TPublished<TCustomLabel>& p) {
  p.String("Caption", &TControl::Caption,
           [](TCustomLabel& c, std::string_view v) { c.SetCaption(v); });
  p.Enumeration("Alignment", kAlignmentNames, &TCustomLabel::Alignment,
                &TCustomLabel::SetAlignment);
  p.Enumeration("Layout", kTextLayoutNames, &TCustomLabel::Layout,
                &TCustomLabel::SetLayout);
  p.Boolean("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
  p.Boolean("Transparent", &TCustomLabel::Transparent,
            &TCustomLabel::SetTransparent);
  p.Boolean("ShowAccelChar", &TCustomLabel::ShowAccelChar,
            &TCustomLabel::SetShowAccelChar);
  p.Boolean("AutoSize", &TControl::AutoSize,
            [](TCustomLabel& c, bool v) { c.SetAutoSize(v); });
  p.Object("FocusControl", &TCustomLabel::FocusControl,
           &TCustomLabel::SetFocusControl);
}

// Alignment does not affect the measured size, so a repaint is enough.
void TCustomLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout v) {
  layout_ = v;
  Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
  word_wrap_ = v;
  AdjustBounds();
  Invalidate();
}
// The csOpaque style bit is the only store of this setting; Transparent reads it back.
void TCustomLabel::SetTransparent(bool v) {
  if (v)
    ControlStyle().Exclude(csOpaque);
  else
    ControlStyle().Include(csOpaque);
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
  show_accel_char_ = v;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetAutoSize(bool v) {
  TGraphicControl::SetAutoSize(v);
  AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
  // The old control must stop notifying before the pointer to it is overwritten.
  if (focus_control_) focus_control_->RemoveFreeNotification(this);
  focus_control_ = control;
  if (control) control->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* c, TOperation op) {
  TGraphicControl::Notification(c, op);
  // Without this, a later accelerator key would call into a destroyed control.
  if (op == opRemove && c == focus_control_) focus_control_ = nullptr;
}

void TCustomLabel::DoDrawText(RECT& rect, UINT flags) {
  HDC dc = Canvas()->Handle();
  std::u16string text = Utf8ToUtf16(Caption());
  // An empty caption, or a lone "&" that would show nothing, is measured as a space so that an
  // auto-sized label keeps the height of one line. Drawing uses the real text.
  if ((flags & DT_CALCRECT) &&
      (text.empty() || (show_accel_char_ && text == u"&")))
    text = u" ";
  if (!show_accel_char_) flags |= DT_NOPREFIX;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  if (Enabled()) {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, flags);
  } else {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, flags);
  }
  SelectObject(dc, old);
}

void TCustomLabel::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  if (!Transparent()) {
    HBRUSH b = CreateSolidBrush(ResolvedColor());
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  UINT flags = DT_EXPANDTABS | (alignment_ == taLeftJustify    ? DT_LEFT
                                : alignment_ == taRightJustify ? DT_RIGHT
                                                               : DT_CENTER);
  if (word_wrap_) flags |= DT_WORDBREAK;
  // Vertical placement needs the text height, measured on a copy because DT_CALCRECT overwrites
  // its rectangle. With 40 pixels of height and text 17 high, the offset is 11 for tlCenter and 23
  // for tlBottom.
  if (layout_ != tlTop) {
    RECT calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    int offset = layout_ == tlBottom ? (r.bottom - r.top) - h
                                     : ((r.bottom - r.top) - h) / 2;
    r.top += offset;
  }
  DoDrawText(r, flags);
}

void TCustomLabel::ParentChanged() {
  TGraphicControl::ParentChanged();
  if (bounds_pending_ && Parent()) AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  if (!AutoSize()) return;
  // A label without a parent shows nothing and, with ParentFont, has yet to
  // get the font it will show: it is measured once it has a parent.
  bounds_pending_ = !Parent();
  if (bounds_pending_) return;
  // Measured on a memory DC bound to the canvas for the call (a screen DC
  // would compose the screen).
  HDC dc = CreateCompatibleDC(nullptr);
  Canvas()->Lock();
  Canvas()->SetHandle(dc);
  // With wrapping, the current width is kept as the limit and the height follows; otherwise the
  // rectangle starts at zero width and grows to the longest line.
  RECT r{0, 0, word_wrap_ ? Width() : 0, 0};
  DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (word_wrap_ ? DT_WORDBREAK : 0));
  // The canvas lets go of the DC before it is deleted, so it never holds a dead handle.
  Canvas()->SetHandle(nullptr);
  Canvas()->Unlock();
  DeleteDC(dc);
  int x = Left();
  // Keeps the right edge in place: at Left 100 and Width 65, text 40 wide moves Left to 125, and
  // the edge stays at 165.
  if (alignment_ == taRightJustify) x += Width() - r.right;
  SetBounds(x, Top(), r.right, r.bottom);
}

void TCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      AdjustBounds();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      // "&X" in the caption: Alt+X (or X alone) moves to FocusControl.
      if (focus_control_ && Enabled() && show_accel_char_ &&
          IsAccel(char16_t(m.WParam), Caption()) &&
          focus_control_->CanFocus()) {
        focus_control_->SetFocus();
        // Marks the key as handled. Without a match, Result is left as it came in.
        m.Result = 1;
      }
      return;
    default:
      break;
  }
  TGraphicControl::Dispatch(m);
}

}  // namespace qs
