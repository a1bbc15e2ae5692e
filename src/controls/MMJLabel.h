// TMMJLabel: a label whose caption is drawn raised, recessed or with a
// shadow, optionally rotated, framed by an etched or bumped border on chosen
// sides, or shown as a flat push button that follows the mouse.
//
// The caption is drawn as plain text: an "&" stays an "&" (the label shows
// file names and status texts), unless ShowAccelChar is switched on.
#pragma once

#include <string_view>

#include "platform/framework/Label.h"

namespace qs {

enum TCaptionStyle { csNormal, csRaised, csRecessed, csShadow };
inline constexpr std::string_view kCaptionStyleNames[] = {
    "csNormal", "csRaised", "csRecessed", "csShadow"};
enum TMMJBorderStyle { bsBump, bsEtched };
inline constexpr std::string_view kMMJBorderStyleNames[] = {"bsBump",
                                                            "bsEtched"};
using TAngle = int;

class TMMJLabel : public TCustomLabel {
  QS_CLASS(TMMJLabel, TCustomLabel)
 public:
  // The button's look.
  enum ButtonState { kIdle = 0, kPressed = 1, kBump = 2, kHot = 3 };

  explicit TMMJLabel(TComponent* owner);

  TCaptionStyle Style() const { return style_; }
  void SetStyle(TCaptionStyle v);
  TMMJBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TMMJBorderStyle v);
  bool Border() const { return border_; }
  void SetBorder(bool v);
  bool BorderLeft() const { return border_left_; }
  void SetBorderLeft(bool v);
  bool BorderTop() const { return border_top_; }
  void SetBorderTop(bool v);
  bool BorderRight() const { return border_right_; }
  void SetBorderRight(bool v);
  bool BorderBottom() const { return border_bottom_; }
  void SetBorderBottom(bool v);
  TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(TColor v);
  int ShadowDepth() const { return shadow_depth_; }
  void SetShadowDepth(int v);
  bool Button() const { return button_; }
  void SetButton(bool v);
  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int v);
  int ButtonHeight() const { return button_height_; }
  void SetButtonHeight(int v);
  TAngle Angle() const { return angle_; }
  void SetAngle(TAngle v);
  bool TrapMouse() const { return trap_mouse_; }
  void SetTrapMouse(bool v);
  TColor MoveCaptionColor() const { return move_caption_color_; }
  void SetMoveCaptionColor(TColor v);
  ButtonState State() const { return state_; }

  void Dispatch(TMessage& m) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TMMJLabel>& p);
  bool Tracking() const { return (button_ && Enabled()) || trap_mouse_; }
  void Changed() { Invalidate(); }
  // The caption in `style`, each layer in its colour, then the caption.
  void DrawCaption(RECT rect, UINT flags, TCaptionStyle style);
  void DrawLayer(RECT rect, UINT flags, int dx, int dy, TColor color);
  void DrawRotated(RECT rect, TColor color, int dx, int dy);

  TCaptionStyle style_ = csNormal;
  TMMJBorderStyle border_style_ = bsBump;
  bool border_ = false;
  bool border_left_ = true, border_top_ = true, border_right_ = true,
       border_bottom_ = true;
  TColor shadow_color_ = clGray;
  int shadow_depth_ = 2;
  bool button_ = false;
  int button_width_ = 0, button_height_ = 0;
  TAngle angle_ = 0;
  bool trap_mouse_ = false;
  TColor move_caption_color_ = clBlue;
  ButtonState state_ = kIdle;
  bool mouse_down_ = false;
  bool hovering_ = false;
  TCaptionStyle button_style_ = csNormal;
};

}  // namespace qs
