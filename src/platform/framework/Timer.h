// TTimer and the hidden utility windows that serve it: a component that
// fires OnTimer every Interval milliseconds while Enabled, from the thread's
// message queue (on the headless clock in tests).
#pragma once

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"

namespace qs {

// A hidden top-level window whose messages go to `method`, which answers
// what it handles and passes the rest to DefWindowProcW itself. It is never
// shown and receives broadcasts.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

class TTimer : public TComponent {
  QS_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT v);

  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  static void PublishProperties(TPublished<TTimer>& p);
  void UpdateTimer();

  bool enabled_ = true;
  UINT interval_ = 1000;
  HWND window_ = nullptr;
  bool running_ = false;
};

}  // namespace qs
