// TSkinProgress: progress bars drawn from the skin's "Progress" element,
// frame 1 the empty bar and frame 2 the filled part (from the left, or from
// the bottom for a vertical bar). A skin whose Progress element has Style
// 1 fills the bar with "Progress.Chunk" instead, stretched or repeated.
// Without the element's bitmap the bar keeps its own look.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TBitmap;
class TDataSkinObject;

class TSkinProgress : public TSkinControl {
  QS_CLASS(TSkinProgress, TSkinControl)

 public:
  explicit TSkinProgress(TComponent* owner);

  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override;

  // The length of the filled part along a bar `length` pixels long: 0
  // unless both the position and the upper limit are at least 1 (the lower
  // limit counts as 0), never more than the bar.
  int FilledLength(int length) const;

 private:
  void PaintChunks(HDC work, int bw, int bh, const TDataSkinObject& chunk);
};

}  // namespace qs
