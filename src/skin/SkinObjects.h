// The element records of a skin: one per drawn element (a frame border,
// the title, a caption button, the scroll bar's strip ...), each holding
// the element's bitmap cut into frames and margins, its flags and colours.
//
// A strip holds Frame equal frames side by side, or stacked when Stacked
// is set ("Top", "Bottom" and the title's text background). By the time a
// record leaves the loader its geometry is sane: Frame lies between 1 and
// the strip's length along its frame axis, the margins are at least 0 and
// fit their frame (left + right within the frame width, top + bottom
// within its height). Painters may divide by Frame and cut frames without
// further checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Graphics.h"

namespace qs {

class TDataSkinObject {
 public:
  explicit TDataSkinObject(std::string name);
  virtual ~TDataSkinObject();
  TDataSkinObject(const TDataSkinObject&) = delete;
  TDataSkinObject& operator=(const TDataSkinObject&) = delete;

  // The width and height of one frame (0 for an empty bitmap).
  int FrameWidth() const;
  int FrameHeight() const;
  // Frame `index` (from 1, taken into 1..Frame) of the strip.
  RECT FrameRect(int index) const;
  // Brings Frame and the margins into range (see the top of this file).
  virtual void Normalize();

  std::string Name;
  int32_t LeftWidth = 0;
  int32_t TopHeight = 0;
  int32_t RightWidth = 0;
  int32_t BottomHeight = 0;
  std::unique_ptr<TBitmap> Map;  // never null; empty when not given
  int32_t Trans = 0;             // 1: magenta is transparent
  int32_t Tile = 0;  // as the element's loader read it (see TSkinDescription)
  int32_t Frame = 1;
  int32_t Style = 0;
  bool Stacked = false;
  TColor NormalColour = -1;
  TColor MouseOverColour = -1;
  TColor PressedColour = -1;
  TColor NormalColour2 = clBtnText;
  TColor MouseOverColour2 = clBtnText;
  TColor PressedColour2 = clBtnText;
};

// An element of two images: the frame borders, and elements with a glyph
// (tabs with their page-area image, the up-down arrows' glyphs).
class TDataSkinBorder : public TDataSkinObject {
 public:
  using TDataSkinObject::TDataSkinObject;
  std::unique_ptr<TBitmap> Map2 = std::make_unique<TBitmap>();
};

// The caption text; Map is the optional text background (2 frames,
// stacked).
class TDataSkinTitle : public TDataSkinObject {
 public:
  using TDataSkinObject::TDataSkinObject;
  int32_t TextShift = 0;
  int32_t TextShiftVert = 0;
  int32_t TextRightClip = 0;
  int32_t TextAlignment = 0;
  int32_t TextBackground = 0;
  int32_t TXTBackleft = 0;
  int32_t TXTBackRight = 0;
  int32_t FontHeight = 14;
  TColor ActiveTextColor = clNone;  // clNone: not set
  TColor InActiveTextColor = clNone;
};

// The push button element "Buttons" with the check and radio images.
class TDataSkinButton : public TDataSkinObject {
 public:
  using TDataSkinObject::TDataSkinObject;
  void Normalize() override;
  std::unique_ptr<TBitmap> CheckMap = std::make_unique<TBitmap>();
  std::unique_ptr<TBitmap> RadioMap = std::make_unique<TBitmap>();
  int32_t CheckFrame = 0;
  int32_t RadioFrame = 0;
  bool NormalColour2Given = false;
  bool MouseOverColour2Given = false;
  bool PressedColour2Given = false;
};

// One caption button.
class TDataSkinSysButton : public TDataSkinObject {
 public:
  using TDataSkinObject::TDataSkinObject;
  int32_t Action = 0;
  int32_t Align = 0;
  int32_t Xcoord = 0;
  int32_t Ycoord = 0;
  int32_t CombineOp = -1;
  int32_t Visibility = 0;
  int32_t Visibility1 = 0;
};

// The group box element.
class TDataSkinBoxLabel : public TDataSkinObject {
 public:
  using TDataSkinObject::TDataSkinObject;
  int32_t BackgroundLeftShift = 0;
  int32_t BackgroundRightShift = 0;
  int32_t BackgroundAlignment = 0;
};

}  // namespace qs
