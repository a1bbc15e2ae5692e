// TmxGradient: a two-colour gradient of one of twelve shapes, painted into a
// rectangle of any canvas. The shape is rendered once into a 24-bit bitmap
// of the last size drawn, so repeated paints of one size are a single copy.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Persistent.h"

namespace qs {

enum TmxGradientStyle {
  gtCornerTopLeft,
  gtCornerTopRight,
  gtCornerBottomRight,
  gtCornerBottomLeft,
  gtDiagonalRising,
  gtDiagonalFalling,
  gtEllipse,
  gtPyramid,
  gtVerticalToCenter,
  gtHorizontalToCenter,
  gtLeftToRight,
  gtTopToBottom,
};
inline constexpr std::string_view kmxGradientStyleNames[] = {
    "gtCornerTopLeft",     "gtCornerTopRight",
    "gtCornerBottomRight", "gtCornerBottomLeft",
    "gtDiagonalRising",    "gtDiagonalFalling",
    "gtEllipse",           "gtPyramid",
    "gtVerticalToCenter",  "gtHorizontalToCenter",
    "gtLeftToRight",       "gtTopToBottom"};

enum TmxGradientDirection { gdNormal, gdInverse };
inline constexpr std::string_view kmxGradientDirectionNames[] = {"gdNormal",
                                                                 "gdInverse"};

class TmxGradient : public TPersistent {
  QS_CLASS(TmxGradient, TPersistent)
 public:
  TmxGradient();
  ~TmxGradient() override;

  // Both colours and the style (not the direction).
  void Assign(TPersistent* source) override;

  TColor BeginColor() const { return begin_color_; }
  void SetBeginColor(TColor c) { SetColor(1, c); }
  TColor EndColor() const { return end_color_; }
  void SetEndColor(TColor c) { SetColor(2, c); }
  TmxGradientStyle DrawStyle() const { return draw_style_; }
  void SetDrawStyle(TmxGradientStyle v);
  TmxGradientDirection Direction() const { return direction_; }
  void SetDirection(TmxGradientDirection v);

  // Renders when the size differs from the last one drawn, then copies the
  // bitmap to the rectangle's top left (a null canvas only renders). The
  // ellipse leaves the area outside its rings as the canvas had it.
  virtual void Draw(TCanvas* canvas, const RECT& rect);

  // The colour ramp, 0x00BBGGRR.
  const std::array<TColor, 256>& Colors() const { return colors_; }
  // The rendered bitmap of the last size drawn.
  TBitmap* Bitmap() { return bitmap_.get(); }

  TNotifyEvent OnChangeParameter;

 protected:
  void AssignTo(TPersistent* dest) override;
  virtual void Changed();

 private:
  static void PublishProperties(TPublished<TmxGradient>& p);
  void SetColor(int index, TColor c);
  void Reset();
  void BuildColors();
  void Render(int width, int height);

  TColor begin_color_ = clBtnFace;
  TColor end_color_ = 0xFF0000;
  TmxGradientStyle draw_style_ = gtLeftToRight;
  TmxGradientDirection direction_ = gdNormal;
  int cached_width_ = 0, cached_height_ = 0;
  std::array<TColor, 256> colors_{};
  std::unique_ptr<TBitmap> bitmap_;
};

}  // namespace qs
