/*
 * Does the frame and margin arithmetic of the skin's element records. Normalize has to run once
 * the bitmaps and counts are set, since the other methods divide by Frame unchecked.
 */
#include "skin/SkinObjects.h"

#include <algorithm>

namespace qs {

namespace {

// A frame count between 1 and the strip's length along its frame axis.
int32_t ClampFrames(int32_t frames, int length) {
  // The inner max keeps the bounds in order for an empty bitmap, which gets 1 frame.
  return std::clamp<int32_t>(frames, 1, std::max(length, 1));
}

}  // namespace

TDataSkinObject::TDataSkinObject(std::string name)
    : Name(std::move(name)), Map(std::make_unique<TBitmap>()) {}

TDataSkinObject::~TDataSkinObject() = default;

int TDataSkinObject::FrameWidth() const {
  return Stacked ? Map->Width() : Map->Width() / Frame;
}

int TDataSkinObject::FrameHeight() const {
  return Stacked ? Map->Height() / Frame : Map->Height();
}

RECT TDataSkinObject::FrameRect(int index) const {
  // With 3 frames side by side in 90x20, index 5 becomes 3 and gives {60, 0, 90, 20}.
  index = std::clamp(index, 1, int(Frame));
  int w = FrameWidth(), h = FrameHeight();
  int x = Stacked ? 0 : (index - 1) * w;
  int y = Stacked ? (index - 1) * h : 0;
  return RECT{x, y, x + w, y + h};
}

void TDataSkinObject::Normalize() {
  // Frame comes first because the frame size below divides by it.
  Frame = ClampFrames(Frame, Stacked ? Map->Height() : Map->Width());
  // Margins: none negative, and each pair within its frame.
  int w = FrameWidth(), h = FrameHeight();
  LeftWidth = std::clamp<int32_t>(LeftWidth, 0, w);
  // The left margin has priority: in a 10-pixel frame, left 8 and right 5 become 8 and 2.
  RightWidth = std::clamp<int32_t>(RightWidth, 0, w - LeftWidth);
  TopHeight = std::clamp<int32_t>(TopHeight, 0, h);
  BottomHeight = std::clamp<int32_t>(BottomHeight, 0, h - TopHeight);
}

void TDataSkinButton::Normalize() {
  TDataSkinObject::Normalize();
  CheckFrame = ClampFrames(CheckFrame, CheckMap->Width());
  RadioFrame = ClampFrames(RadioFrame, RadioMap->Width());
}

}  // namespace qs
