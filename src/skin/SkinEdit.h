// TSkinEdit: the skinner of edits with a border of their own. The client
// area stays the control's; the system border is replaced by a flat one in
// the skin's colours, drawn after the control painted itself. An up-down
// living inside the edit gets a skinner of its own, at the first paint that
// finds it.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TSkinUpDown;

class TSkinEdit : public TSkinControl {
  QS_CLASS(TSkinEdit, TSkinControl)

 public:
  explicit TSkinEdit(TComponent* owner);
  ~TSkinEdit() override;

  void AfterMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  bool KeepsOwnLook() const override { return false; }
  // The up-down's skinner goes first, while this skinner still hears of it.
  void BeforeDestruction() override;

  // The skinner of the up-down inside the edit (null until found).
  TSkinUpDown* UpDown() const { return up_down_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FindUpDown();

  TSkinUpDown* up_down_ = nullptr;
};

}  // namespace qs
