// The hint window: a borderless pop-up that shows a control's hint text
// near the pointer.
#pragma once

#include <string>
#include <string_view>

#include "platform/framework/Controls.h"

namespace qs {

class THintWindow : public TCustomControl {
  QS_CLASS(THintWindow, TCustomControl)
 public:
  explicit THintWindow(TComponent* owner);
  // The class reference handed to the application (a virtual constructor).
  static THintWindow* Create(TComponent* owner) {
    return new THintWindow(owner);
  }

  // Shows the window at `rect` (screen coordinates) with `hint`.
  virtual void ActivateHint(RECT rect, std::string_view hint);
  virtual void ActivateHintData(RECT rect, std::string_view hint, void* data);
  // The size the hint needs, as a rectangle at 0, 0, no wider than
  // `max_width`.
  virtual RECT CalcHintRect(int max_width, std::string_view hint, void* data);
  // Whether `msg` cancels the hint (mouse presses, keys, activation).
  virtual bool IsHintMsg(const MSG& msg) const;
  void ReleaseHandle();
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
};

}  // namespace qs
