// The elapsed-time clock of an archive run. It is paused while the engine
// waits for the host (error reports, questions), so that the time reported
// through OnElapsedTime covers the engine's own work only.
#pragma once

#include <cstdint>
#include <functional>

namespace qs {

class TztvTimer {
 public:
  // Milliseconds of a monotonic clock; tests inject their own.
  using TickSource = std::function<uint64_t()>;

  TztvTimer();
  explicit TztvTimer(TickSource ticks);

  void Start();
  // Ends a measurement; Elapsed() then holds its seconds. Without a running
  // measurement nothing changes.
  void Stop();
  // Pause and Resume bracket a wait; Resume takes the span since the last
  // Pause out of the measurement. Callers always pair them.
  void Pause();
  void Resume();

  bool Running() const { return running_; }
  float Elapsed() const { return elapsed_; }

 private:
  TickSource ticks_;
  bool running_ = false;
  bool paused_once_ = false;
  uint64_t start_tick_ = 0;
  uint64_t stop_tick_ = 0;
  uint64_t pause_tick_ = 0;
  float elapsed_ = 0;
};

}  // namespace qs
