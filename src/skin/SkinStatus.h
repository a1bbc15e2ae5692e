// Status bar and header skinners. TSkinStatusBar paints a status bar's
// panels (or its simple text) with the edges of the skin's
// "StatusBarEdges" element by each panel's bevel, and its size grip from
// "ExtraImages"; without the edges it draws plain bevels. TSkinHeader
// paints a header's items from the "Headerbar" element, the item under the
// mouse in the element's second frame; without that element the header
// keeps its own look.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"

namespace qs {

class TSkinStatusBar : public TSkinControl {
  QS_CLASS(TSkinStatusBar, TSkinControl)

 public:
  explicit TSkinStatusBar(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

 private:
  // One panel's edge (frame 1 lowered, 2 raised, 3 none) into `r`.
  void PaintEdge(HDC dc, const RECT& r, int frame);

  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
};

class TSkinHeader : public TSkinControl {
  QS_CLASS(TSkinHeader, TSkinControl)

 public:
  explicit TSkinHeader(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

  // The item under the mouse, -1 none.
  int HotItem() const { return hot_; }
  // Paints so far (for the tests of the hot item's repaints).
  int Paints() const { return paints_; }

 private:
  void PaintItem(HDC dc, int index, const RECT& r, HIMAGELIST images);

  std::vector<RECT> items_;  // at the last paint, less 3 pixels a side
  int hot_ = -1;
  int paints_ = 0;
};

}  // namespace qs
