// TSimpleTimer: a light timer object (not a component) that calls OnTimer
// every Interval milliseconds. All timers share one hidden window, made by the
// first timer and destroyed with the last; each timer's own address is its
// timer id on that window.
#pragma once

#include <memory>

#include "platform/core/WinTypes.h"
#include "platform/framework/Object.h"

namespace qs {

class TSimpleTimerHandler;

class TSimpleTimer : public TObject {
  QS_CLASS(TSimpleTimer, TObject)
 public:
  explicit TSimpleTimer(UINT interval = 0, TNotifyEvent on_timer = nullptr);
  ~TSimpleTimer() override;

  bool Running() const { return running_; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return interval_; }
  // On a running timer a new non-zero interval restarts the window timer;
  // 0 kills it but keeps Running, so a later non-zero interval resumes.
  void SetInterval(UINT interval);
  bool OneShot() const { return one_shot_; }
  // A one-shot timer stops itself before its first event is delivered.
  void SetOneShot(bool v) { one_shot_ = v; }
  // Clearing the event on a running timer kills the window timer but keeps
  // Running, as a zero interval does.
  void SetOnTimer(TNotifyEvent on_timer);
  const TNotifyEvent& OnTimer() const { return on_timer_; }

  UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }

 private:
  friend class TSimpleTimerHandler;
  void Start();
  void Stop(bool clear_running);
  void Fire();

  bool running_ = false;
  UINT interval_ = 0;
  bool one_shot_ = false;
  TNotifyEvent on_timer_;
  // Shared by every timer: the handler lives while any timer does.
  std::shared_ptr<TSimpleTimerHandler> handler_;
};

// Number of system timers started and not yet killed on the shared window, and
// the window itself (null while no timer exists). For diagnostics and tests.
int SimpleTimerActiveCount();
HWND SimpleTimerWindow();

}  // namespace qs
