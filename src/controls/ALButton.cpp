/*
 * Draws a flat button face from a snapshot of its settings and connects it to two controls, one
 * with a window and one without. PaintALButtonFace works from the TALButtonFace alone: it
 * measures, lays out glyph and caption, and draws. The windowed button takes the snapshot after
 * its paint event has let the painting go on, and paints directly when a message changes its
 * pressed, hover or focus state. Mouse, space bar, accelerator, Enter and Escape all end in Click,
 * with key_pressed_ keeping a keyboard press from counting twice. The graphic button just
 * invalidates itself and waits for its next Paint.
 */
#include "controls/ALButton.h"

#include <algorithm>

#include "platform/ctrls/Button.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/user/WinUser.h"

namespace qs {

namespace {

// GetKeyState sets the high bit of its SHORT result while a key is down. That bit survives the OR
// as the sign, so one held key makes the whole value negative.
bool ShiftKeysDown() {
  return (GetKeyState(VK_SHIFT) | GetKeyState(VK_CONTROL) |
          GetKeyState(VK_MENU)) < 0;
}

void Frame(TCanvas* canvas, const RECT& r, TColor color) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FrameRect(r);
}

}  // namespace

// "S&ave && E&xit" gives "Save & Exit" and 1: the first marked character wins, a doubled ampersand
// becomes a literal one, and a lone ampersand at the very end is kept. The index counts bytes of
// the returned text, not of the caption passed in.
std::pair<std::string, int> StripAccel(std::string_view caption) {
  std::string out;
  int accel = -1;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      if (caption[i] != '&' && accel < 0) accel = int(out.size());
    }
    out += caption[i];
  }
  return {out, accel};
}

// Layout and sizing reserve this width on both sides, so it has to agree with the frames
// PaintALButtonFace draws. The second pixel needs both the focus and ALFSBorder.
int ALButtonBorder(const TALButtonFace& face) {
  if (face.kind != 0 || face.border_color == clNone) return 0;
  return face.focused && face.focus_style == ALFSBorder ? 2 : 1;
}

SIZE PaintALButtonFace(TCanvas* canvas, const TALButtonFace& face) {
  const RECT r = face.client;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int b = ALButtonBorder(face);
  auto [text, accel] = StripAccel(face.caption);
  canvas->Font()->Assign(face.font);
  SIZE t = text.empty() ? SIZE{0, 0} : canvas->TextExtent(text);
  const int tw = t.cx, th = t.cy;
  int gw = 0, gh = 0;
  // An index outside the list, such as the default -1, counts as no glyph, and the caption is then
  // centred alone.
  const bool has_glyph = face.glyph && face.glyph_index >= 0 &&
                         face.glyph_index < face.glyph->Count();
  if (has_glyph) {
    gw = face.glyph->Width();
    gh = face.glyph->Height();
  }
  const int s = face.spacing;
  // Returns before anything is drawn. A 16x16 glyph at the left, spacing 4 and a 40x13 caption
  // need 60 by 16; a one-pixel border makes that 62 by 18, the focused border 64 by 20.
  if (face.auto_size) {
    int cw = tw, ch = th;
    if (has_glyph && !text.empty()) {
      bool side = face.layout == blGlyphLeft || face.layout == blGlyphRight;
      cw = side ? gw + s + tw : std::max(gw, tw);
      ch = side ? std::max(gh, th) : gh + s + th;
    } else if (has_glyph) {
      cw = gw;
      ch = gh;
    }
    int extra = face.kind != 0 ? 4 : 0;
    return SIZE{cw + 2 * b + extra, ch + 2 * b + extra};
  }

  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(face.color);
  canvas->FillRect(r);
  if (face.kind == 0 && face.border_color != clNone) {
    Frame(canvas, r, face.border_color);
    if (b == 2)
      Frame(canvas, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
            face.border_color);
  }

  // For blGlyphLeft in a width of 75 with border 1, a 16-pixel glyph, spacing 4 and a 30-pixel
  // caption form a block of 50. The glyph starts at 1 + (73 - 50) / 2 = 12 and the caption at 12 +
  // 16 + 4 = 32.
  POINT gp{0, 0}, tp{0, 0};
  if (has_glyph && text.empty()) {
    gp = {CenteredOffset(w, b, gw), CenteredOffset(h, b, gh)};
  } else if (!has_glyph) {
    tp = {CenteredOffset(w, b, tw), CenteredOffset(h, b, th)};
  } else {
    switch (face.layout) {
      case blGlyphLeft:
        gp = {CenteredOffset(w, b, gw + s + tw), CenteredOffset(h, b, gh)};
        tp = {gp.x + gw + s, CenteredOffset(h, b, th)};
        break;
      case blGlyphRight:
        tp = {CenteredOffset(w, b, s + tw + gw), CenteredOffset(h, b, th)};
        gp = {tp.x + tw + s, CenteredOffset(h, b, gh)};
        break;
      case blGlyphTop:
        gp = {CenteredOffset(w, b, gw), CenteredOffset(h, b, th + s + gh)};
        tp = {CenteredOffset(w, b, tw), gp.y + gh + s};
        break;
      case blGlyphBottom:
        tp = {CenteredOffset(w, b, tw), CenteredOffset(h, b, th + s + gh)};
        gp = {CenteredOffset(w, b, gw), tp.y + th + s};
        break;
    }
  }
  // An item ending beyond the right or bottom border is left out whole, not clipped. A lone
  // 90-pixel caption in a width of 75 with border 1 would run from -7 to 83, past the limit of 74,
  // so it is not drawn.
  auto fits = [&](POINT p, int ew, int eh) {
    return p.x + ew <= w - b && p.y + eh <= h - b;
  };

  // Check kinds: a box or a circle at the left, the focus as a rectangle.
  if (face.kind != 0) {
    // In a height of 25 the mark runs from 6 to 19.
    const int box = 13, by = CenteredOffset(h, 0, box);
    RECT br{r.left + 1, r.top + by, r.left + 1 + box, r.top + by + box};
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(face.border_color == clNone ? clBlack
                                                        : face.border_color);
    canvas->Brush()->SetColor(face.color);
    if (face.kind == 1)
      canvas->Ellipse(br);
    else
      canvas->Rectangle(br);
    if (face.state != cbUnchecked) {
      RECT in{br.left + 3, br.top + 3, br.right - 3, br.bottom - 3};
      canvas->Brush()->SetColor(face.state == cbGrayed ? clGray
                                                       : face.font->Color());
      canvas->Brush()->SetStyle(face.state == cbGrayed ? bsDiagCross : bsSolid);
      if (face.kind == 1)
        canvas->Ellipse(in);
      else
        canvas->FillRect(in);
      canvas->Brush()->SetStyle(bsSolid);
    }
    // The caption was centred over the full width, so it is pushed right until it clears the mark
    // by 4 pixels. This has to precede the fit test, which then judges the final position.
    tp.x = std::max<int>(tp.x, br.right + 4);
  }

  if (has_glyph && fits(gp, gw, gh))
    face.glyph->Draw(canvas, r.left + gp.x, r.top + gp.y, face.glyph_index,
                     true);
  if (!text.empty() && fits(tp, tw, th)) {
    // With a clear brush the text does not paint a background of its own over the fill.
    canvas->Brush()->SetStyle(bsClear);
    int x = r.left + tp.x, y = r.top + tp.y;
    if (accel < 0) {
      canvas->TextOut(x, y, text);
    } else {
      // Before the accelerator, the accelerator underlined, the rest.
      std::string before = text.substr(0, size_t(accel));
      std::string key = text.substr(size_t(accel), 1);
      std::string after = text.substr(size_t(accel) + 1);
      canvas->TextOut(x, y, before);
      x += canvas->TextWidth(before);
      // The underline must cover one character only, so the style is saved here and put back
      // before the rest is drawn.
      TFontStyles style = canvas->Font()->Style();
      canvas->Font()->SetStyle(style + TFontStyles{fsUnderline});
      canvas->TextOut(x, y, key);
      x += canvas->TextWidth(key);
      canvas->Font()->SetStyle(style);
      canvas->TextOut(x, y, after);
    }
    canvas->Brush()->SetStyle(bsSolid);
  }
  if (face.kind != 0 && face.focused) {
    RECT fr{r.left + tp.x - 1, r.top + tp.y - 1, r.left + tp.x + tw + 1,
            r.top + tp.y + th + 1};
    canvas->DrawFocusRect(fr);
  }
  return SIZE{w, h};
}

// The nested Repaint leads back here through the control's Paint, so `depth` must be the same
// counter on each call. An event that always cancels runs four times, at depths 0 to 3, and the
// last call gives up with nothing painted.
bool RunAlPaintEvent(TWinControl* control, const TAlPaintEvent& on_paint,
                     int& depth) {
  bool cont = true;
  if (on_paint) on_paint(control, cont);
  if (cont) return true;
  if (depth > 2) return false;
  ++depth;
  ValidateRect(control->Handle(), nullptr);
  control->Repaint();
  --depth;
  return false;
}

// ---------------------------------------------------------------- windowed

TALCustomButton::TALCustomButton(TComponent* owner) : TButtonControl(owner) {
  // No window exists yet, so the default size goes straight into the fields.
  width_ = 75;
  height_ = 25;
  text_.clear();
}

TALCustomButton::~TALCustomButton() = default;

void TALCustomButton::PublishProperties(TPublished<TALCustomButton>& p) {
  p.Ordinal("Spacing", &TALCustomButton::Spacing, &TALCustomButton::SetSpacing);
  p.Enumeration("Layout", kButtonLayoutNames, &TALCustomButton::Layout,
                &TALCustomButton::SetLayout);
  p.Enumeration("FocusStyle", kALFocusStyleNames, &TALCustomButton::FocusStyle,
                &TALCustomButton::SetFocusStyle);
  p.Ordinal("BorderColor", &TALCustomButton::BorderColor,
            &TALCustomButton::SetBorderColor);
  p.Ordinal("GlyphIndex", &TALCustomButton::GlyphIndex,
            &TALCustomButton::SetGlyphIndex);
  p.Enumeration("State", kCheckBoxStateNames, &TALCustomButton::State,
                &TALCustomButton::SetState);
  p.Ordinal("GroupIndex", &TALCustomButton::GroupIndex,
            &TALCustomButton::SetGroupIndex);
  p.Ordinal("ModalResult", &TALCustomButton::ModalResult,
            &TALCustomButton::SetModalResult);
  p.String("CustomProperty", &TALCustomButton::CustomProperty,
           &TALCustomButton::SetCustomProperty);
}

void TALCustomButton::CreateParams(TCreateParams& params) {
  InitCommonControls();
  TButtonControl::CreateParams(params);
  CreateSubClass(params, u"BUTTON");
  // The low four bits hold the button type. They are cleared first because ORing alone would mix
  // two types, and this comes last so that it overrides the type set by the calls above.
  params.Style = (params.Style & ~DWORD(0xF)) | BS_OWNERDRAW;
}

void TALCustomButton::Notification(TComponent* component,
                                   TOperation operation) {
  TButtonControl::Notification(component, operation);
  // The image list is not owned here and may be destroyed first. Without this reset the next paint
  // would use a dangling pointer.
  if (operation == opRemove && component == glyph_) {
    glyph_ = nullptr;
    Paint();
  }
}

void TALCustomButton::SetSpacing(int v) {
  if (spacing_ == v) return;
  spacing_ = v;
  Changed();
}
void TALCustomButton::SetLayout(TButtonLayout v) {
  if (layout_ == v) return;
  layout_ = v;
  Changed();
}
void TALCustomButton::SetFocusStyle(TALFocusStyle v) {
  if (focus_style_ == v) return;
  focus_style_ = v;
  Changed();
}
void TALCustomButton::SetBorderColor(TColor v) {
  if (border_color_ == v) return;
  border_color_ = v;
  Changed();
}
void TALCustomButton::SetGlyphIndex(int v) {
  if (glyph_index_ == v) return;
  glyph_index_ = v;
  Changed();
}
// The old list is unregistered before the new one is registered, so a replaced list no longer
// reports its removal here. Null removes the glyph.
void TALCustomButton::SetGlyph(TCustomImageList* v) {
  if (glyph_) glyph_->RemoveFreeNotification(this);
  glyph_ = v;
  if (glyph_) glyph_->FreeNotification(this);
  Changed();
}
void TALCustomButton::SetState(TCheckBoxState v) {
  if (state_ == v) return;
  state_ = v;
  // A checked radio item is the only one of its class on its parent.
  if (ButtonKind() == 1 && v == cbChecked && Parent()) {
    // Siblings receive cbUnchecked, which skips this loop, so the recursion stops after one level.
    // The class must match exactly: a derived class forms a group of its own. Moving the tab stop
    // along leaves the checked item as the one Tab reaches.
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TALCustomButton*>(Parent()->Controls(i));
      if (!other || other == this || other->ClassType() != ClassType())
        continue;
      other->SetState(cbUnchecked);
      other->SetTabStop(false);
    }
    SetTabStop(true);
  }
  Changed();
}
void TALCustomButton::SetAutoSize(bool v) {
  TButtonControl::SetAutoSize(v);
  // Paint is where the content is measured and the bounds are adjusted, so a change of this
  // setting needs one.
  Changed();
}

void TALCustomButton::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(allow_grayed_ ? cbGrayed : cbUnchecked);
      break;
    // Grayed can be left even when allow_grayed_ is off, for instance after SetState put the box
    // there.
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

// State and modal result are set before the inherited Click, so code run from there sees the new
// values. A radio item can only be switched on here. A push button flips only with a nonzero group
// index, and the flip leaves other buttons alone.
void TALCustomButton::Click() {
  switch (ButtonKind()) {
    case 1:
      SetState(cbChecked);
      break;
    case 2:
      Toggle();
      break;
    default:
      if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(modal_result_);
      if (group_index_ != 0)
        SetState(state_ == cbChecked ? cbUnchecked : cbChecked);
      break;
  }
  TButtonControl::Click();
}

// The caption is copied, but font and glyph are borrowed pointers, so a face is meant for
// immediate use.
TALButtonFace TALCustomButton::Face() {
  TALButtonFace f;
  f.client = ClientRect();
  f.kind = ButtonKind();
  f.state = state_;
  f.border_color = border_color_;
  f.color = Color();
  f.font = Font();
  f.caption = Caption();
  f.layout = layout_;
  f.spacing = spacing_;
  f.glyph = glyph_;
  f.glyph_index = glyph_index_;
  f.focus_style = focus_style_;
  f.focused = Focused();
  f.auto_size = AutoSize();
  return f;
}

void TALCustomButton::Paint() {
  if (!HandleAllocated() || !Parent() || !Parent()->HandleAllocated()) return;
  if (!Visible() && !ComponentState().Contains(csDesigning)) return;
  // A cancelled paint has been done again by the nested one.
  if (!RunAlPaintEvent(this, OnPaint, painting_)) return;
  // Taken after the event, so changes it made without cancelling show in this paint.
  TALButtonFace face = Face();
  TControlCanvas canvas;
  canvas.SetControl(this);
  // The first pass only measures. On a mismatch the button is resized and the painting is left to
  // the paint that Invalidate brings. Gaining the focus can widen the border from 1 to 2, so a
  // bordered auto-sized button then grows by 2 pixels each way.
  if (face.auto_size) {
    SIZE need = PaintALButtonFace(&canvas, face);
    canvas.FreeHandle();
    if (need.cx != Width() || need.cy != Height()) {
      SetBounds(Left(), Top(), need.cx, need.cy);
      Invalidate();
      return;
    }
    face.auto_size = false;
  }
  PaintALButtonFace(&canvas, face);
  canvas.FreeHandle();
}

// While key_pressed_ is set, Dispatch ignores BN_CLICKED. The two paints let OnPaint show the
// button down and up again.
void TALCustomButton::KeyClick() {
  key_pressed_ = true;
  Paint();
  Click();
  key_pressed_ = false;
  Paint();
}

// The first switch handles messages that may have to be kept from the base class; the second
// reacts once the base class has done its part.
void TALCustomButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_DRAWITEM:
      // The face is painted after WM_PAINT, not by the owner-draw call.
      m.Result = 1;
      return;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) {
        // The native button reports its own click when the space bar is released, while
        // key_pressed_ is still set. It is ignored because WM_KEYUP below calls Click itself.
        if (!key_pressed_) Click();
        return;
      }
      break;
    case CM_DIALOGCHAR:
      if (IsAccel(char16_t(m.WParam), Caption()) && CanFocus()) {
        KeyClick();
        m.Result = 1;
        return;
      }
      break;
    case CM_DIALOGKEY:
      // The focus is not tested, so a default or cancel button answers while another control has
      // it. Combinations such as Ctrl+Enter go on to the base class.
      if (((m.WParam == VK_RETURN && default_) ||
           (m.WParam == VK_ESCAPE && cancel_)) &&
          !ShiftKeysDown() && CanFocus()) {
        KeyClick();
        m.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TButtonControl::Dispatch(m);
  switch (m.Msg) {
    case WM_PAINT:
      Paint();
      break;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and has to count as a press too.
    // The flag is not part of the face; OnPaint can read it through MousePressed.
    case WM_LBUTTONDBLCLK:
      if (!ComponentState().Contains(csDesigning) && !key_pressed_) {
        mouse_pressed_ = true;
        Paint();
      }
      break;
    case WM_LBUTTONUP:
      if (mouse_pressed_) {
        mouse_pressed_ = false;
        Paint();
      }
      break;
    case WM_KEYDOWN:
      if (m.WParam == VK_SPACE && Focused() && !ShiftKeysDown()) {
        key_pressed_ = true;
        Paint();
      }
      break;
    case WM_KEYUP:
      if (key_pressed_) {
        Click();
        // Cleared after Click, so that the native click sent during the base class call was still
        // ignored.
        key_pressed_ = false;
        Paint();
      }
      break;
    case CM_MOUSEENTER:
      mouse_over_ = true;
      Paint();
      break;
    case CM_MOUSELEAVE:
      mouse_over_ = false;
      Paint();
      break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENTER:
      Paint();
      break;
    case CM_EXIT:
      // A press left half done is forgotten, so a later key release does not click.
      mouse_pressed_ = key_pressed_ = false;
      Paint();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- graphic

TALCustomGraphicButton::TALCustomGraphicButton(TComponent* owner)
    : TGraphicControl(owner) {
  width_ = 75;
  height_ = 25;
}

void TALCustomGraphicButton::SetBorderColor(TColor v) {
  if (border_color_ == v) return;
  border_color_ = v;
  Invalidate();
}
void TALCustomGraphicButton::SetGlyph(TCustomImageList* v) {
  if (glyph_) glyph_->RemoveFreeNotification(this);
  glyph_ = v;
  if (glyph_) glyph_->FreeNotification(this);
  Invalidate();
}
void TALCustomGraphicButton::SetGlyphIndex(int v) {
  if (glyph_index_ == v) return;
  glyph_index_ = v;
  Invalidate();
}
void TALCustomGraphicButton::SetLayout(TButtonLayout v) {
  if (layout_ == v) return;
  layout_ = v;
  Invalidate();
}
void TALCustomGraphicButton::SetSpacing(int v) {
  if (spacing_ == v) return;
  spacing_ = v;
  Invalidate();
}
// There is no radio exclusion here, and the mouse handlers leave the state alone, so changing it
// is up to the caller.
void TALCustomGraphicButton::SetState(TCheckBoxState v) {
  if (state_ == v) return;
  state_ = v;
  Invalidate();
}

void TALCustomGraphicButton::Notification(TComponent* component,
                                          TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == glyph_) {
    glyph_ = nullptr;
    Invalidate();
  }
}

void TALCustomGraphicButton::MouseDown(TMouseButton button, TShiftState shift,
                                       int x, int y) {
  if (button == mbLeft) {
    // Set before the inherited handler, so code run from there already sees the press.
    mouse_pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TALCustomGraphicButton::MouseUp(TMouseButton button, TShiftState shift,
                                     int x, int y) {
  if (button == mbLeft && mouse_pressed_) {
    mouse_pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TALCustomGraphicButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      mouse_over_ = true;
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      mouse_over_ = false;
      Invalidate();
      break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      break;
    default:
      break;
  }
  TGraphicControl::Dispatch(m);
}

void TALCustomGraphicButton::Paint() {
  bool cont = true;
  if (OnPaint) OnPaint(this, cont);
  // A cancelled paint queues another instead of nesting one, so no depth is counted. The face
  // appears on the first call that leaves `cont` set.
  if (!cont) {
    Invalidate();
    return;
  }
  // The kind, focus and auto-size fields keep their defaults, so this is a push-button face with
  // at most a one-pixel border, and the call below paints instead of measuring.
  TALButtonFace f;
  f.client = ClientRect();
  f.state = state_;
  f.border_color = border_color_;
  f.color = Color();
  f.font = Font();
  f.caption = Caption();
  f.layout = layout_;
  f.spacing = spacing_;
  f.glyph = glyph_;
  f.glyph_index = glyph_index_;
  PaintALButtonFace(Canvas(), f);
}

}  // namespace qs
