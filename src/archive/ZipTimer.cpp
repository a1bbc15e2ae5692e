/*
 * Times a run as stop tick minus start tick; pauses are absorbed by moving the start tick forward.
 */
#include "archive/ZipTimer.h"

#include <chrono>

namespace qs {

static uint64_t SteadyMilliseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

TztvTimer::TztvTimer() : ticks_(SteadyMilliseconds) {}
TztvTimer::TztvTimer(TickSource ticks) : ticks_(std::move(ticks)) {}

void TztvTimer::Start() {
  elapsed_ = 0;
  start_tick_ = ticks_();
  running_ = true;
  // Keeps Resume from using a pause tick left by an earlier run.
  paused_once_ = false;
}

void TztvTimer::Stop() {
  if (!running_) return;
  stop_tick_ = ticks_();
  int64_t span = int64_t(stop_tick_ - start_tick_);
  elapsed_ = float(double(span) / 1000.0);
  running_ = false;
}

void TztvTimer::Pause() {
  if (!running_) return;
  pause_tick_ = ticks_();
  paused_once_ = true;
}

void TztvTimer::Resume() {
  if (!running_ || !paused_once_) return;
  // Start 1000, pause 3000, resume 5000: the start becomes 3000, so Stop at 6000 gives 3.0
  // seconds.
  start_tick_ += ticks_() - pause_tick_;
}

}  // namespace qs
