// Containers are skinned lightly. TSkinBox (panels and panel-like
// containers) only gives the container the skin's face colour, and stays
// out of its messages; TSkinGroupBox paints a group box's frame and caption
// itself.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TSkinBox : public TSkinControl {
  QS_CLASS(TSkinBox, TSkinControl)

 public:
  explicit TSkinBox(TComponent* owner);
};

class TSkinGroupBox : public TSkinControl {
  QS_CLASS(TSkinGroupBox, TSkinControl)

 public:
  explicit TSkinGroupBox(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
};

// TSkinBoxH: standard dialog panes ("#32770") take the skin's face, and
// their static texts its background brush.
class TSkinBoxH : public TSkinControl {
  QS_CLASS(TSkinBoxH, TSkinControl)

 public:
  explicit TSkinBoxH(TComponent* owner);
  bool BeforeMessage(TMessage& m) override;
};

// TSkinSizer: a window's size grip in the skin's face colour.
class TSkinSizer : public TSkinControl {
  QS_CLASS(TSkinSizer, TSkinControl)

 public:
  explicit TSkinSizer(TComponent* owner);
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
};

// A one-pixel 3-D frame: raised (light top-left, shadow bottom-right) or
// lowered.
void DrawBevel(HDC dc, const RECT& rect, bool raised);

}  // namespace qs
