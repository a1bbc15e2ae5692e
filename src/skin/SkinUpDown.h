// TSkinUpDown: up-down (spin) controls drawn as two arrow buttons from the
// skin's "UpDown.Horz" or "UpDown.Vert" element, or as plain boxes with a
// drawn arrow when the skin has neither. It also paints the arrows a tab
// control shows when its tabs do not fit.
#pragma once

#include <memory>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"

namespace qs {

class TSkinUpDown : public TSkinControl {
  QS_CLASS(TSkinUpDown, TSkinControl)

 public:
  explicit TSkinUpDown(TComponent* owner);
  ~TSkinUpDown() override;

  bool BeforeMessage(TMessage& m) override;
  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }

  void SetEmbedded(bool v) { embedded_ = v; }
  bool Pressed() const { return pressed_; }

 private:
  void PaintNow();

  bool embedded_ = false;
  bool pressed_ = false;
  bool hot_ = false;
  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
};

}  // namespace qs
