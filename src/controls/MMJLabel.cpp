/*
 * Paints a label with caption effects, borders and a push-button look, and tracks the mouse to
 * change them. Setters store their value and invalidate; Paint then fills the background, draws
 * the caption through DrawCaption and DrawLayer, and puts the edges on top. A nonzero angle sends
 * each layer to DrawRotated. Border and button mode exclude each other, and the mouse state
 * matters only while Tracking holds.
 */
#include "controls/MMJLabel.h"

#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

TMMJLabel::TMMJLabel(TComponent* owner) : TCustomLabel(owner) {
  SetShowAccelChar(false);
}

// Properties are bound to their setters, so setting one by name has the same side effects as a
// direct call, such as Button clearing Border.
void TMMJLabel::PublishProperties(TPublished<TMMJLabel>& p) {
  p.Enumeration("Style", kCaptionStyleNames, &TMMJLabel::Style,
                &TMMJLabel::SetStyle);
  p.Enumeration("BorderStyle", kMMJBorderStyleNames, &TMMJLabel::BorderStyle,
                &TMMJLabel::SetBorderStyle);
  p.Boolean("Border", &TMMJLabel::Border, &TMMJLabel::SetBorder);
  p.Boolean("BorderLeft", &TMMJLabel::BorderLeft, &TMMJLabel::SetBorderLeft);
  p.Boolean("BorderTop", &TMMJLabel::BorderTop, &TMMJLabel::SetBorderTop);
  p.Boolean("BorderRight", &TMMJLabel::BorderRight, &TMMJLabel::SetBorderRight);
  p.Boolean("BorderBottom", &TMMJLabel::BorderBottom,
            &TMMJLabel::SetBorderBottom);
  p.Ordinal("ShadowColor", &TMMJLabel::ShadowColor, &TMMJLabel::SetShadowColor);
  p.Ordinal("ShadowDepth", &TMMJLabel::ShadowDepth, &TMMJLabel::SetShadowDepth);
  p.Boolean("Button", &TMMJLabel::Button, &TMMJLabel::SetButton);
  p.Ordinal("ButtonWidth", &TMMJLabel::ButtonWidth, &TMMJLabel::SetButtonWidth);
  p.Ordinal("ButtonHeight", &TMMJLabel::ButtonHeight,
            &TMMJLabel::SetButtonHeight);
  p.Ordinal("Angle", &TMMJLabel::Angle, &TMMJLabel::SetAngle);
  p.Boolean("TrapMouse", &TMMJLabel::TrapMouse, &TMMJLabel::SetTrapMouse);
  p.Ordinal("MoveCaptionColor", &TMMJLabel::MoveCaptionColor,
            &TMMJLabel::SetMoveCaptionColor);
}

// Paint uses style_ for a plain label or a disabled button, and button_style_ for an enabled
// button that is not pressed. With csRecessed the enabled button therefore rests raised.
void TMMJLabel::SetStyle(TCaptionStyle v) {
  style_ = v;
  // A button shows the recessed look only while pressed.
  button_style_ = v == csRecessed ? csRaised : v;
  Changed();
}
void TMMJLabel::SetBorderStyle(TMMJBorderStyle v) {
  border_style_ = v;
  Changed();
}
void TMMJLabel::SetBorder(bool v) {
  border_ = v;
  // SetButton(false) leaves border_ alone, so the value just stored survives; it also switches
  // AutoSize on.
  if (v && button_) SetButton(false);
  Changed();
}
void TMMJLabel::SetBorderLeft(bool v) {
  border_left_ = v;
  Changed();
}
void TMMJLabel::SetBorderTop(bool v) {
  border_top_ = v;
  Changed();
}
void TMMJLabel::SetBorderRight(bool v) {
  border_right_ = v;
  Changed();
}
void TMMJLabel::SetBorderBottom(bool v) {
  border_bottom_ = v;
  Changed();
}
void TMMJLabel::SetShadowColor(TColor v) {
  shadow_color_ = v;
  Changed();
}
void TMMJLabel::SetShadowDepth(int v) {
  shadow_depth_ = v;
  Changed();
}
// Entering button mode takes the current size as the button size and stops AutoSize from changing
// it. border_ is cleared directly, since SetBorder could call back into this method. Leaving the
// mode turns AutoSize on whatever it was before.
void TMMJLabel::SetButton(bool v) {
  button_ = v;
  if (v) {
    border_ = false;
    button_width_ = Width();
    button_height_ = Height();
    SetAutoSize(false);
  } else {
    SetAutoSize(true);
  }
  Changed();
}
// Resizes the control at once, whether or not button mode is on.
void TMMJLabel::SetButtonWidth(int v) {
  button_width_ = v;
  SetWidth(v);
  Changed();
}
void TMMJLabel::SetButtonHeight(int v) {
  button_height_ = v;
  SetHeight(v);
  Changed();
}
void TMMJLabel::SetAngle(TAngle v) {
  // Brings the angle into 0 to 359, which the quadrant tests in DrawRotated rely on. For -90 the
  // remainder is -90, plus 360 gives 270; 450 becomes 90.
  angle_ = ((v % 360) + 360) % 360;
  Changed();
}
void TMMJLabel::SetTrapMouse(bool v) {
  trap_mouse_ = v;
  // Without button mode, tracking ends here and a later mouse-leave would no longer clear the
  // flag.
  if (!v) hovering_ = false;
  Changed();
}
void TMMJLabel::SetMoveCaptionColor(TColor v) {
  move_caption_color_ = v;
  Changed();
}

void TMMJLabel::MouseDown(TMouseButton button, TShiftState shift, int x,
                          int y) {
  if (Tracking() && button == mbLeft) {
    mouse_down_ = true;
    state_ = kPressed;
    Changed();
  }
  TCustomLabel::MouseDown(button, shift, x, y);
}

void TMMJLabel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (Tracking() && button == mbLeft) {
    mouse_down_ = false;
    // Goes to kIdle even with the pointer still over the label; Paint draws kIdle and kHot alike.
    state_ = kIdle;
    Changed();
  }
  TCustomLabel::MouseUp(button, shift, x, y);
}

// Updates the look first, then passes every message on to the base class.
void TMMJLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      if (Tracking()) {
        // mouse_down_ outlives a leave, so dragging back in with the button still held shows the
        // pressed look again.
        state_ = mouse_down_ ? kPressed : kHot;
        hovering_ = trap_mouse_;
        Changed();
      }
      break;
    case CM_MOUSELEAVE:
      if (Tracking()) {
        state_ = kHot;
        hovering_ = false;
        Changed();
      }
      break;
    case CM_ENABLEDCHANGED:
      if (button_) state_ = kBump;
      Changed();
      break;
    default:
      break;
  }
  TCustomLabel::Dispatch(m);
}

// Draws one copy of the caption shifted by dx and dy. The rectangle is a by-value copy, so the
// shift does not add up across layers. A rotated caption ignores `flags`, hence alignment and word
// wrap too.
void TMMJLabel::DrawLayer(RECT rect, UINT flags, int dx, int dy, TColor color) {
  if (angle_ != 0) {
    DrawRotated(rect, color, dx, dy);
    return;
  }
  OffsetRect(&rect, dx, dy);
  HDC dc = Canvas()->Handle();
  std::u16string text = Utf8ToUtf16(Caption());
  if (!ShowAccelChar()) flags |= DT_NOPREFIX;
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(color));
  DrawTextW(dc, text.c_str(), int(text.size()), &rect, flags);
  SelectObject(dc, old);
}

// Turns the text counter-clockwise and moves its origin so that the turned box touches the left
// and top of `rect`. The origin is the text's own top left corner, which lands elsewhere in the
// box in each quadrant. A text 100 wide and 20 high starts at (0, 100) for 90 degrees, at (100,
// 20) for 180 and at (20, 0) for 270.
void TMMJLabel::DrawRotated(RECT rect, TColor color, int dx, int dy) {
  HDC dc = Canvas()->Handle();
  std::u16string text = Utf8ToUtf16(Caption());
  LOGFONTW lf{};
  GetObjectW(Font()->Handle(), sizeof lf, &lf);
  // GDI takes tenths of a degree: 90 becomes 900.
  lf.lfEscapement = lf.lfOrientation = angle_ * 10;
  HFONT rotated = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, rotated);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // Only a TrueType font is drawn here; with another kind a rotated caption stays blank.
  if (tm.tmPitchAndFamily & TMPF_TRUETYPE) {
    SIZE ext{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &ext);
    const double kRad = 3.14159265358979323846 / 180.0;
    const double a = angle_ * kRad, tw = ext.cx, th = ext.cy;
    double x = 0, y = 0;
    if (angle_ <= 90) {
      y = std::sin(a) * tw;
    } else if (angle_ <= 180) {
      x = -std::cos(a) * tw;
      y = std::sin(a) * tw + std::cos((180 - angle_) * kRad) * th;
    } else if (angle_ <= 270) {
      x = -std::cos(a) * tw + std::sin((angle_ - 180) * kRad) * th;
      y = std::sin((270 - angle_) * kRad) * th;
    } else {
      x = std::sin((360 - angle_) * kRad) * th;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(color));
    TextOutW(dc, rect.left + int(x) + dx, rect.top + int(y) + dy, text.c_str(),
             int(text.size()));
  }
  // The font must leave the device context before it is deleted, as GDI does not delete a selected
  // object.
  SelectObject(dc, old);
  DeleteObject(rotated);
}

// Draws from back to front, so the caption in its own colour comes last. The raised style puts the
// dark copy one pixel right and down, the recessed style the light one. A shadow depth of 2 shifts
// the shadow by 2 pixels both ways; a negative depth moves it up and left.
void TMMJLabel::DrawCaption(RECT rect, UINT flags, TCaptionStyle style) {
  switch (style) {
    case csRaised:
      DrawLayer(rect, flags, 1, 1, clBtnShadow);
      DrawLayer(rect, flags, 0, 0, clBtnHighlight);
      break;
    case csRecessed:
      DrawLayer(rect, flags, 1, 1, clBtnHighlight);
      DrawLayer(rect, flags, 0, 0, clBtnShadow);
      break;
    case csShadow:
      DrawLayer(rect, flags, shadow_depth_, shadow_depth_, shadow_color_);
      break;
    case csNormal:
      break;
  }
  // Being disabled outranks hovering, so a grey caption does not change colour under the mouse.
  TColor color = !Enabled()                 ? clGrayText
                 : hovering_ && trap_mouse_ ? move_caption_color_
                                            : Font()->Color();
  DrawLayer(rect, flags, 0, 0, color);
}

void TMMJLabel::Paint() {
  RECT r = ClientRect();
  if (!Transparent()) {
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
  }
  UINT flags = DT_EXPANDTABS | (Alignment() == taLeftJustify    ? DT_LEFT
                                : Alignment() == taRightJustify ? DT_RIGHT
                                                                : DT_CENTER);
  if (WordWrap()) flags |= DT_WORDBREAK;
  if (!button_)
    DrawCaption(r, flags, style_);
  else if (!Enabled())
    DrawCaption(r, flags, style_);
  else
    DrawCaption(r, flags, state_ == kPressed ? csRecessed : button_style_);
  HDC dc = Canvas()->Handle();
  if (border_) {
    // Sides switched off add no bit, so the edge is drawn only where its flag is set.
    UINT sides = (border_left_ ? BF_LEFT : 0) | (border_top_ ? BF_TOP : 0) |
                 (border_right_ ? BF_RIGHT : 0) |
                 (border_bottom_ ? BF_BOTTOM : 0);
    RECT e = r;
    DrawEdge(dc, &e, border_style_ == bsBump ? EDGE_BUMP : EDGE_ETCHED, sides);
  }
  if (button_) {
    RECT e = r;
    UINT edge = state_ == kPressed ? EDGE_SUNKEN
                : state_ == kBump  ? EDGE_BUMP
                                   : EDGE_RAISED;
    DrawEdge(dc, &e, edge, BF_RECT);
  }
}

}  // namespace qs
