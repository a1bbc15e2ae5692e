/*
 * Turns an edit control into a flat one with an embedded button, and filters what is typed or
 * pasted into it. Dispatch has two stages: the first switch sees a message before the edit does
 * and may swallow or alter it, the second updates state and repaints afterwards. SetEditRect,
 * ButtonRect and OnButton share the same border and button widths, so text, drawing and mouse hits
 * have to change together. The mask edit compiles its mask into places_, one entry per character,
 * and checks typing, pasting and validation against that list.
 */
#include "controls/ALEdit.h"

#include <algorithm>
#include <cwctype>

#include "platform/core/CodePage.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/Edit.h"
#include "platform/framework/Clipboard.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

TALCustomEdit::TALCustomEdit(TComponent* owner) : TCustomEdit(owner) {
  SetCtl3D(false);
  SetParentCtl3D(false);
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBevelKind(bkNone);
  SetBevelEdges({});
  SetBorderStyle(bsSingle);
  width_ = 121;
  height_ = 21;
  text_.clear();
  // btnFont hands out the font itself, so it can change without a setter of this class; its own
  // event asks for the repaint.
  btn_font_.OnChange = [this](TObject*) { Changed(); };
}

TALCustomEdit::~TALCustomEdit() = default;

void TALCustomEdit::PublishProperties(TPublished<TALCustomEdit>& p) {
  p.Boolean("btnVisible", &TALCustomEdit::btnVisible,
            &TALCustomEdit::SetbtnVisible);
  p.Ordinal("btnWidth", &TALCustomEdit::btnWidth, &TALCustomEdit::SetbtnWidth);
  p.String("btnCaption", &TALCustomEdit::btnCaption,
           &TALCustomEdit::SetbtnCaption);
  p.Ordinal("btnColor", &TALCustomEdit::btnColor, &TALCustomEdit::SetbtnColor);
  p.Ordinal("GlyphIndex", &TALCustomEdit::GlyphIndex,
            &TALCustomEdit::SetGlyphIndex);
  p.Ordinal("BorderColor", &TALCustomEdit::BorderColor,
            &TALCustomEdit::SetBorderColor);
  p.Enumeration("Alignment", kAlignmentNames, &TALCustomEdit::Alignment,
                &TALCustomEdit::SetAlignment);
  p.String("CustomProperty", &TALCustomEdit::CustomProperty,
           &TALCustomEdit::SetCustomProperty);
}

void TALCustomEdit::CreateParams(TCreateParams& params) {
  InitCommonControls();
  // The base class fills in the styles first, and the lines below then correct them. A password
  // edit stays single-line because Windows does not support the password style in multi-line
  // edits.
  TCustomEdit::CreateParams(params);
  // Multi-line so that the formatting rectangle can be set.
  if (!PasswordChar()) params.Style |= ES_MULTILINE;
  // The flat frame is the border.
  params.Style &= ~DWORD(WS_BORDER);
  params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

void TALCustomEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  // SetEditRect does nothing without a window, so button and border settings made earlier reach
  // the edit control here.
  SetEditRect();
}

void TALCustomEdit::Notification(TComponent* component, TOperation operation) {
  TCustomEdit::Notification(component, operation);
  // The image list belongs to someone else and may be destroyed first. SetGlyph registers for this
  // notice, and dropping the pointer here keeps DrawFrameAndButton from using a dead list.
  if (operation == opRemove && component == glyph_) {
    glyph_ = nullptr;
    Changed();
  }
}

void TALCustomEdit::SetbtnVisible(bool v) {
  if (btn_visible_ == v) return;
  btn_visible_ = v;
  SetEditRect();
  Changed();
}
void TALCustomEdit::SetbtnWidth(int v) {
  if (btn_width_ == v) return;
  btn_width_ = v;
  SetEditRect();
  Changed();
}
void TALCustomEdit::SetbtnCaption(std::string_view v) {
  if (btn_caption_ == v) return;
  btn_caption_ = v;
  Changed();
}
void TALCustomEdit::SetbtnColor(TColor v) {
  if (btn_color_ == v) return;
  btn_color_ = v;
  Changed();
}
void TALCustomEdit::SetGlyph(TCustomImageList* v) {
  if (glyph_) glyph_->RemoveFreeNotification(this);
  glyph_ = v;
  if (glyph_) glyph_->FreeNotification(this);
  Changed();
}
void TALCustomEdit::SetGlyphIndex(int v) {
  if (glyph_index_ == v) return;
  glyph_index_ = v;
  Changed();
}
void TALCustomEdit::SetBorderColor(TColor v) {
  if (border_color_ == v) return;
  border_color_ = v;
  // Switching to or from clNone changes Border() between 1 and 0, which moves the right edge of
  // the text when the button is shown.
  SetEditRect();
  Changed();
}
void TALCustomEdit::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Changed();
}
void TALCustomEdit::SetEditRect() {
  // Windows honours a formatting rectangle only in multi-line edits, so password edits are left
  // out.
  if (!HandleAllocated() || PasswordChar() ||
      ComponentState().Contains(csLoading))
    return;
  RECT r{};
  SendMessageW(handle_, EM_GETRECT, 0, LPARAM(&r));
  r.left = 1;
  r.top = 0;
  r.bottom = ClientHeight() + 1;
  r.right = ClientWidth();
  // With a client width of 121, a button of 16 and a border of 1, the text ends at 121 - 17 = 104,
  // where ButtonRect begins.
  if (btn_visible_) r.right -= btn_width_ + Border();
  // EM_SETRECTNP does not redraw, so the setters that call this method follow it with Changed.
  SendMessageW(handle_, EM_SETRECTNP, 0, LPARAM(&r));
}

RECT TALCustomEdit::ButtonRect() const {
  if (!btn_visible_) return RECT{};
  const int b = Border();
  return RECT{ClientWidth() - b - btn_width_, b, ClientWidth() - b,
              ClientHeight() - b};
}

// Only x is tested, and without a right limit. For a width of 121, a button of 16 and a border of
// 1, the button starts at x = 104, the first value above 103.
bool TALCustomEdit::OnButton(int x) const {
  return btn_visible_ && x > Width() - btn_width_ - 2 * Border();
}

void TALCustomEdit::Paint() {
  if (!HandleAllocated()) return;
  if (!RunAlPaintEvent(this, OnPaint, painting_)) return;
  DrawFrameAndButton();
}

void TALCustomEdit::DrawFrameAndButton() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  const int b = Border();
  const int w = ClientWidth(), h = ClientHeight();
  RECT r{0, 0, w, h};
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(border_color_ == clNone ? Color() : border_color_);
  canvas.FrameRect(r);
  if (btn_visible_) {
    RECT br = ButtonRect();
    canvas.Brush()->SetColor(btn_color_);
    canvas.FillRect(br);
    if (b) {
      canvas.Pen()->SetStyle(psSolid);
      canvas.Pen()->SetColor(border_color_);
      canvas.MoveTo(br.left - 1, br.top);
      canvas.LineTo(br.left - 1, br.bottom);
    }
    // A glyph with a valid index replaces the caption, even if it then proves too large and
    // nothing is drawn.
    const bool has_glyph =
        glyph_ && glyph_index_ >= 0 && glyph_index_ < glyph_->Count();
    if (has_glyph) {
      // The terms after CenteredOffset move the result from button to client coordinates: w = 121,
      // b = 1 and a 16-pixel button add 104. The check below drops a glyph that would cross the
      // right or bottom border instead of cutting it.
      int gx =
          CenteredOffset(btn_width_, 0, glyph_->Width()) + w - b - btn_width_;
      int gy = CenteredOffset(h, b, glyph_->Height());
      if (gx + glyph_->Width() <= w - b && gy + glyph_->Height() <= h - b)
        glyph_->Draw(&canvas, gx, gy, glyph_index_, true);
    } else if (!btn_caption_.empty()) {
      canvas.Font()->Assign(&btn_font_);
      SIZE t = canvas.TextExtent(btn_caption_);
      int tx = CenteredOffset(btn_width_, 0, t.cx) + w - b - btn_width_;
      int ty = CenteredOffset(h, b, t.cy);
      if (tx + t.cx <= w - b && ty + t.cy <= h - b) {
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextOut(tx, ty, btn_caption_);
      }
    }
  }
  canvas.FreeHandle();
}

void TALCustomEdit::DrawAlignedText(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.Font()->Assign(Font());
  // A password is replaced by one password character per UTF-16 unit. Counting UTF-8 bytes would
  // show two for a single é.
  std::string text = Text();
  if (PasswordChar())
    text =
        Utf16ToUtf8(std::u16string(Utf8ToUtf16(text).size(), PasswordChar()));
  const int b = Border();
  RECT r{b, b, ClientWidth() - b - (btn_visible_ ? btn_width_ : 0),
         ClientHeight() - b};
  const int tw = canvas.TextWidth(text);
  // Dispatch comes here only for right-aligned or centred text. With r from 1 to 104 and text 40
  // wide, right alignment starts at 64 and centring at 1 + 63 / 2 = 32.
  const int x = alignment_ == taRightJustify
                    ? r.right - tw
                    : r.left + (r.right - r.left - tw) / 2;
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextRect(r, x, r.top, text);
  // The device context belongs to the caller, so the canvas lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

void TALCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      // While not being edited, centred or right-aligned text is drawn here and the edit never
      // sees the message. BeginPaint validates the update region, without which WM_PAINT would
      // keep coming; a context passed in WParam needs no such call. Paint follows last because the
      // background fill would cover the frame.
      if (alignment_ != taLeftJustify && !editing_) {
        PAINTSTRUCT ps;
        HDC dc = m.WParam ? HDC(m.WParam) : BeginPaint(handle_, &ps);
        DrawAlignedText(dc);
        if (!m.WParam) EndPaint(handle_, &ps);
        m.Result = 0;
        Paint();
        return;
      }
      break;
    case WM_CHAR:
      // One line only, and what the mask allows.
      if (m.WParam == '\r' || m.WParam == '\n') return;
      // Control characters such as backspace (8) skip the mask, so deleting works at any caret
      // position.
      if (m.WParam >= 0x20 && !AcceptChar(char16_t(m.WParam))) return;
      break;
    case WM_PASTE:
      // A clipboard text with a line break is refused whole, not cut at the break.
      if (HasLineBreak(Clipboard().AsText())) return;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!ComponentState().Contains(csDesigning) &&
          OnButton(GET_X_LPARAM(m.LParam))) {
        // The press is the button's: the selection stays as it is.
        button_pressed_ = true;
        // The edit does not get this press, so the focus has to be taken here.
        SetFocus();
        Paint();
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (button_pressed_) {
        const int x = GET_X_LPARAM(m.LParam);
        // Cleared before the click event, so that a paint caused by the handler already shows the
        // button released.
        button_pressed_ = false;
        // A click counts only if it began and ended on the button. The width check supplies the
        // right limit OnButton lacks, and mouse_over_ covers leaving above or below, which x
        // cannot show.
        const bool inside = OnButton(x) && x <= Width() && mouse_over_;
        if (inside) {
          if (OnButtonClick) OnButtonClick(this);
          // The release goes on as if outside the control.
          m.LParam = MAKELPARAM(WORD(0xFFFF), WORD(0xFFFF));
        }
        Paint();
      }
      break;
    case WM_MOUSEMOVE:
      if (btn_visible_)
        SetCursor(OnButton(GET_X_LPARAM(m.LParam)) ? crArrow : crDefault);
      break;
    default:
      break;
  }
  TCustomEdit::Dispatch(m);
  switch (m.Msg) {
    case WM_PAINT:
      Paint();
      break;
    case WM_SIZE:
      // The right and bottom edges come from the client size, so they are set again once the base
      // class has handled the new size.
      SetEditRect();
      Paint();
      break;
    case CM_FONTCHANGED:
      SetEditRect();
      break;
    case CM_MOUSEENTER:
      mouse_over_ = true;
      Paint();
      break;
    case CM_MOUSELEAVE:
      mouse_over_ = false;
      Paint();
      break;
    case CM_ENTER:
      editing_ = true;
      // Gaining or losing the focus switches between the edit's own drawing and DrawAlignedText,
      // so the text needs a full repaint unless it is left-aligned.
      if (alignment_ != taLeftJustify) Invalidate();
      Paint();
      break;
    case CM_EXIT:
      editing_ = false;
      if (alignment_ != taLeftJustify) Invalidate();
      // A press whose release never arrived must not turn a later release into a click.
      button_pressed_ = false;
      Paint();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- mask

TALCustomMaskEdit::TALCustomMaskEdit(TComponent* owner)
    : TALCustomEdit(owner) {}

void TALCustomMaskEdit::SetEditMask(std::string_view mask) {
  edit_mask_ = mask;
  places_.clear();
  std::u16string m = Utf8ToUtf16(mask);
  for (size_t i = 0; i < m.size(); ++i) {
    char16_t c = m[i];
    // The escaped character becomes a literal: the mask "\09" yields two places, a literal 0 and
    // an optional digit. A backslash at the very end has nothing to escape and falls through to
    // the switch as a literal itself.
    if (c == u'\\' && i + 1 < m.size()) {
      places_.push_back(Place{0, m[++i], true});
      continue;
    }
    switch (c) {
      case u'0':
      case u'L':
      case u'A':
      case u'C':
        places_.push_back(Place{c, 0, true});
        break;
      case u'9':
      case u'#':
      case u'l':
      case u'a':
      case u'c':
        places_.push_back(Place{c, 0, false});
        break;
      default:
        places_.push_back(Place{0, c, true});
        break;
    }
  }
  // An empty mask passes 0 here; a length set before the mask is not brought back.
  TCustomEdit::SetMaxLength(int(places_.size()));
}

void TALCustomMaskEdit::SetMaxLength(int v) {
  // The mask decides the length while there is one.
  TCustomEdit::SetMaxLength(places_.empty() ? v : int(places_.size()));
}

bool TALCustomMaskEdit::Fits(const Place& place, char16_t c) {
  const bool digit = c >= u'0' && c <= u'9';
  const bool letter = c < 0x80 ? std::iswalpha(wint_t(c)) != 0 : c > 0xFF;
  switch (place.kind) {
    case 0:
      return c == place.literal;
    case u'0':
    case u'9':
      return digit;
    case u'#':
      return digit || c == u'+' || c == u'-';
    case u'L':
    case u'l':
      return letter;
    case u'A':
    case u'a':
      return letter || digit;
    default:
      return true;
  }
}

// The place under the caret decides. With the mask "00-9" and the caret at 2 only "-" is accepted,
// and at 4 nothing more is.
bool TALCustomMaskEdit::AcceptChar(char16_t c) {
  if (places_.empty()) return true;
  const int at = SelStart();
  return at < int(places_.size()) && Fits(places_[size_t(at)], c);
}

bool TALCustomMaskEdit::FitsSoFar(std::u16string_view text) const {
  if (places_.empty()) return true;
  if (text.size() > places_.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (!Fits(places_[i], text[i])) return false;
  return true;
}

// Missing characters are allowed only where the remaining places are optional. Under "00-9" the
// text "12" fits so far but is not valid, because the literal "-" is required; "12-" is valid.
bool TALCustomMaskEdit::IsValidText(std::u16string_view text) const {
  if (!FitsSoFar(text)) return false;
  for (size_t i = text.size(); i < places_.size(); ++i)
    if (places_[i].required) return false;
  return true;
}

bool TALCustomMaskEdit::ValidateEdit() {
  return IsValidText(Utf8ToUtf16(Text()));
}

void TALCustomMaskEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_PASTE && !places_.empty()) {
    // A paste must leave text that fits the mask.
    std::u16string clip = Utf8ToUtf16(Clipboard().AsText());
    std::u16string text = Utf8ToUtf16(Text());
    // Start and length are clamped to the text, since replace throws when the start lies beyond
    // the end.
    const int start = std::min<int>(SelStart(), int(text.size()));
    const int length = std::min<int>(SelLength(), int(text.size()) - start);
    // The paste is tried on a copy and the whole result checked, because inserted text shifts what
    // follows. Under "00-9", pasting "3" at the start of "12-" gives "312-", which fails at the
    // third place, so the message is dropped.
    text.replace(size_t(start), size_t(length), clip);
    if (!FitsSoFar(text)) return;
  }
  TALCustomEdit::Dispatch(m);
}

}  // namespace qs
