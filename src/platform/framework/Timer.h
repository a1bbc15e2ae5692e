// TTimer: a component that fires OnTimer every Interval milliseconds while
// Enabled, from the thread's message queue (on the headless clock in tests),
// through a hidden utility window of its own.
#pragma once

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"

namespace qs {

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
