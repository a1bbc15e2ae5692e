// Skinners of buttons that carry more than a caption, on the push-button
// skinner's states and message handling: TSkinBitButton paints a bitmap
// button (a glyph cell or an image-list image beside the caption, placed
// by the control's Layout, Margin and Spacing), TSkinMenuButton a button
// with a drop-down arrow at its right. Both read the control's settings by
// published property name, so any class with those properties is painted
// alike.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/framework/Controls.h"
#include "skin/SkinButton.h"

namespace qs {

class TBitmap;

// Cell `number` (from 1; the first when the glyph holds fewer) of a glyph
// of `num_glyphs` cells, ready to draw transparently; cell number 2 (the
// disabled look) is turned grey, its key colour with it.
std::unique_ptr<TBitmap> SkinGlyphCell(TBitmap* glyph, int num_glyphs,
                                       int number);
// The layout named by a "Layout" property's value name (any case).
TButtonLayout ButtonLayoutByName(const std::string& name);
// A caption as DrawText lays it out word-wrapped in `room` (0 x 0 when
// empty).
SIZE MeasureButtonCaption(HDC dc, std::u16string_view caption, RECT room);

class TSkinBitButton : public TSkinButton {
  QS_CLASS(TSkinBitButton, TSkinButton)

 public:
  explicit TSkinBitButton(TComponent* owner);
  ~TSkinBitButton() override;

  // The control's graphic property drawn whole in place of a glyph strip
  // (empty: the "Glyph" strip and the "Images" list).
  const std::string& ImageProperty() const { return image_property_; }
  void SetImageProperty(std::string name) { image_property_ = std::move(name); }

  void PaintControl(HDC dc, const RECT& rect) override;

 private:
  std::string image_property_;
};

class TSkinMenuButton : public TSkinButton {
  QS_CLASS(TSkinMenuButton, TSkinButton)

 public:
  explicit TSkinMenuButton(TComponent* owner);
  void PaintControl(HDC dc, const RECT& rect) override;
  // The push button's frames, but 4 for a focused button.
  int MenuFrameIndex() const;
};

}  // namespace qs
