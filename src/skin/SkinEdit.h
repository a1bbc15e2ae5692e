// TSkinEdit: the skinner of edits with a border of their own. The client
// area stays the control's; the system border is replaced by a flat one in
// the skin's colours, drawn after the control painted itself.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TSkinEdit : public TSkinControl {
  QS_CLASS(TSkinEdit, TSkinControl)

 public:
  explicit TSkinEdit(TComponent* owner);

  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
};

}  // namespace qs
