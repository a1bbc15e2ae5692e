// The time of a benchmark's very first iteration in the process, reported
// as the counter "first_ms" beside the repeated iterations' time: a user
// meets the first run, which writes into memory the process has not used
// before, where later runs reuse what the earlier ones freed. Its CPU time
// (the page faults' included) is reported as "first_cpu_ms": on a loaded
// machine the wall time of a single run says more of the load than of the
// code.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

namespace qs::bench {

class FirstRun {
 public:
  // Around the timed part of an iteration; only the first one counts.
  void Begin() {
    if (ms_ >= 0) return;
    start_ = std::chrono::steady_clock::now();
    cpu_start_ = ThreadCpuMs();
  }
  void End() {
    if (ms_ >= 0) return;
    ms_ = std::chrono::duration<double, std::milli>(
              std::chrono::steady_clock::now() - start_)
              .count();
    cpu_ms_ = ThreadCpuMs() - cpu_start_;
  }
  void Report(benchmark::State& state) const {
    if (ms_ < 0) return;
    state.counters["first_ms"] = ms_;
    state.counters["first_cpu_ms"] = cpu_ms_;
  }
  // With the first iteration's speed over `bytes`, as "first_MB/s".
  void Report(benchmark::State& state, int64_t bytes) const {
    Report(state);
    if (ms_ > 0) state.counters["first_MB/s"] = double(bytes) / ms_ / 1e3;
  }

 private:
  static double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

  double ms_ = -1;
  double cpu_ms_ = 0;
  double cpu_start_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qs::bench
