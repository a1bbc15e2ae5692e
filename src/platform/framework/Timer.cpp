/*
 * Turns the WM_TIMER messages of a hidden window into OnTimer calls. Construction, destruction and
 * both setters go through UpdateTimer, which stops a running timer and starts a new one only if
 * the state still calls for it.
 */
#include "platform/framework/Timer.h"

#include "platform/framework/UtilityWindow.h"

namespace qs {

namespace {

constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == kTimerId) {
      Timer();
      return;
    }
    m.Result = DefWindowProcW(window_, m.Msg, m.WParam, m.LParam);
  });
  UpdateTimer();
}

TTimer::~TTimer() {
  // Cleared first, so UpdateTimer stops the timer without starting another; the window must still
  // exist for that.
  enabled_ = false;
  UpdateTimer();
  DeallocateHWnd(window_);
}

void TTimer::PublishProperties(TPublished<TTimer>& p) {
  p.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  p.Ordinal("Interval", &TTimer::Interval, &TTimer::SetInterval);
}

void TTimer::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(UINT v) {
  if (interval_ == v) return;
  interval_ = v;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (!window_) return;
  // A changed interval therefore counts from its beginning again.
  if (running_) KillTimer(window_, kTimerId);
  running_ = false;
  if (enabled_ && interval_ > 0 && !ComponentState().Contains(csDestroying)) {
    running_ = SetTimer(window_, kTimerId, interval_, nullptr) != 0;
  }
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

}  // namespace qs
